#include "cli/thumbnail.h"

#include <filesystem>
#include <system_error>

#include "cli/convert.h"
#include "cli/output_paths.h"
#include "cli/run.h"
#include "export/area_downscale.h"
#include "export/picture_source.h"
#include "export/png_writer.h"
#include "output/atomic_file.h"
#include "til/row_coverage.h"
#include "til/til_header.h"
#include "til/til_image.h"

namespace {

int Failure(std::FILE* err, const std::string& input, const std::string& reason) {
    std::fprintf(err, "%s\n", PrintableText("tilconv: " + input + ": " + reason).c_str());
    return kExitSomeFailed;
}

}  // namespace

int RunThumbnail(std::uint32_t size, const std::string& input, const std::string& output,
                 RowAlign alignMode, std::FILE* err) {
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
    const Result<PictureSource> found = SelectPictureSource(image);
    if (!found) return Failure(err, input, found.reason());
    const PictureSource& source = *found;
    if (source.width == 0 || source.height == 0) return Failure(err, input, "empty picture");
    // A sprite's cells that no row covers are transparent, as the image viewers' plugins show
    // them (and as --transparent writes them).
    const bool sprite = image.type == kTypeRows && HasRowPlacements(image) &&
                        FindUncoveredCells(image, source.pixels).any;
    AreaDownscale scaled(source, FitThumbnail(source.width, source.height, size),
                         sprite ? &image : nullptr);
    if (!scaled.ok()) return Failure(err, input, "out of memory");
    // A thumbnail service may have made the output file itself and read the picture through the
    // descriptor it kept: an existing output is written into, never replaced.
    OutputOptions into(Durability::Later);
    into.existing = ExistingTarget::WriteInto;
    if (Status written = WriteRgbPng(output.c_str(), scaled, into); !written) {
        return Failure(err, input, written.reason());
    }
    return kExitOk;
}
