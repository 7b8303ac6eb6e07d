#include "cli/thumbnail.h"

#include <filesystem>
#include <system_error>

#include "cli/convert.h"
#include "cli/output_paths.h"
#include "cli/run.h"
#include "export/area_downscale.h"
#include "export/atomic_file.h"
#include "export/picture_source.h"
#include "export/png_writer.h"
#include "til/til_image.h"

namespace {

int Failure(std::FILE* err, const std::string& input, const std::string& reason) {
    std::fprintf(err, "%s\n", PrintableText("tilconv: " + input + ": " + reason).c_str());
    return kExitSomeFailed;
}

}  // namespace

int RunThumbnail(std::uint32_t size, const std::string& input, const std::string& output,
                 int alignMode, std::FILE* err) {
    if (size == 0) return Failure(err, input, "the thumbnail size must be at least 1");
    std::error_code same;
    if (std::filesystem::equivalent(input, output, same)) {
        return Failure(err, input, "the thumbnail would replace the file it shows");
    }
    ConvertRequest request;
    request.input = input;
    request.output = output;
    request.format = OutputFormat::Png;
    request.alignMode = alignMode;
    request.maxPixels = kThumbnailMaxPixels;
    TilImage image;
    NoProgress progress;
    if (FileOutcome decoded = DecodeFile(request, image, progress); !decoded.ok) {
        return Failure(err, input, decoded.reason);
    }
    PictureSource source;
    if (SourceStatus status = SelectPictureSource(image, &source); status != SourceStatus::Ok) {
        return Failure(err, input, SourceStatusText(status));
    }
    if (source.width == 0 || source.height == 0) return Failure(err, input, "empty picture");
    AreaDownscale scaled(source, FitThumbnail(source.width, source.height, size));
    if (!scaled.ok()) return Failure(err, input, "out of memory");
    if (Status written = WriteRgbPng(output.c_str(), scaled, Durability::Later); !written) {
        return Failure(err, input, written.reason());
    }
    return kExitOk;
}
