#include "cli/convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/output_paths.h"
#include "cli/standard_streams.h"
#include "export/png_writer.h"
#include "export/tga_writer.h"
#include "til/decoders.h"
#include "til/export_record.h"
#include "til/file_report.h"
#include "til/folder_files.h"
#include "til/foreign_file.h"
#include "til/palette.h"
#include "til/pixel_sink.h"
#include "til/texts.h"
#include "til/til_header.h"
#include "til/til_image.h"
#include "til/til_open.h"

namespace {

FileOutcome Failed(std::string reason) { return FailedOutcome(std::move(reason)); }

}  // namespace

namespace {

// A PNG records how it was exported, for the import to read back: the alignment of a row-record
// picture, and the name of the .til file.
PngOptions ExportRecord(const ConvertRequest& request, const TilImage& image) {
    PngOptions png = request.png;
    if (image.type == kTypeRows) {
        png.text.emplace_back(kExportTextAlignment, std::string(AlignName(image.alignMode)));
    }
    if (!request.standardInput) png.text.emplace_back(kExportTextOriginal, NameOf(request.input));
    return png;
}

Status WriteOutput(const ConvertRequest& request, const TilImage& image, Progress& progress) {
    if (request.format == OutputFormat::Png) {
        return WritePng(request.output.c_str(), image, ExportRecord(request, image), &progress,
                        Durability::Later);
    }
    return WriteTgaFile(request.output.c_str(), image, &progress, Durability::Later,
                        TgaBuffering::Bands);
}

}  // namespace

FileOutcome FailedOutcome(std::string reason) {
    FileOutcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

std::uint64_t EstimatedMemory(std::optional<TilKind> kind, std::int32_t imgX, std::int32_t imgY,
                              OutputFormat format) {
    const std::uint64_t width = imgX > 0 ? static_cast<std::uint64_t>(imgX) : 0;
    const std::uint64_t height = imgY > 0 ? static_cast<std::uint64_t>(imgY) : 0;
    const std::uint64_t pixels = width * height;
    // A picture the sink refuses ends the decode before any picture-sized buffer is made.
    if (pixels > kMaxPicturePixels) return 0;
    // No pixels are kept beside the decoded buffers.
    std::uint64_t bytes = 0;
    if (kind && !HasRows(*kind)) {
        bytes += (IsPaletted(*kind) ? 1 : 2) * pixels;  // the pixels as read
    } else {
        bytes += pixels + 16 * height;  // the index canvas, row offsets and placements
    }
    bytes += format == OutputFormat::Tga ? 3 * pixels : 3 * width;
    return bytes;
}

namespace {

// A file whose type has no decoder: what it is when that can be told, else its type number.
std::string NotATilFile(const TilImage& image, const std::string& input) {
    const ForeignFile foreign = RecogniseForeignFile(image.tilFile.get(), input);
    std::string what = foreign.what + ", not a .til file";
    switch (foreign.kind) {
        case ForeignFile::Kind::Empty:
            return what;
        case ForeignFile::Kind::Importable:
            return what + " (to turn it into one: -f til)";
        case ForeignFile::Kind::Palette:
            return what + " (-p FILE shows a picture in its colours)";
        case ForeignFile::Kind::OtherPicture:
            return what + " (-f til turns PNG and TGA pictures into .til files)";
        case ForeignFile::Kind::Unknown:
            break;
    }
    return "unsupported type " + std::to_string(image.type);
}

}  // namespace

// The first half of Open (the file and its header), with the converter's reasons.
FileOutcome ReadInput(const std::string& input, TilImage& image) {
    Status read = ReadTilFile(image, input);
    if (read) return {true, {}, {}};
    if (read.reason() == kIsAFolder || read.reason() == kNotARegularFile) {
        return Failed(read.reason());
    }
    // A path that leads nowhere is reported in the system's words; a regular file that exists
    // but cannot be read, in the words of the viewer's message.
    struct stat info {};
    if (stat(input.c_str(), &info) != 0) return Failed(std::strerror(errno));
    return Failed(std::string(til_text::kTilOpenFailed) + " (" + read.reason() + ")");
}

FileOutcome DecodeFile(const ConvertRequest& request, TilImage& image, Progress& progress,
                       std::optional<BudgetHold>* memory) {
    image.alignMode = request.alignMode;
    if (FileOutcome read = ReadInput(request.input, image); !read.ok) return read;
    if (!HasDecoder(image)) {
        return Failed(NotATilFile(
            image, request.standardInput ? std::string(kStandardInputName) : request.input));
    }
    if (request.maxPixels != 0) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(image.imgX, 0)) *
                                     static_cast<std::uint64_t>(std::max(image.imgY, 0));
        if (pixels > request.maxPixels) {
            return Failed("the picture has more than " + std::to_string(request.maxPixels) +
                          " pixels");
        }
    }

    std::optional<BudgetHold> ownHold;
    std::optional<BudgetHold>& hold = memory != nullptr ? *memory : ownHold;
    hold.emplace(request.budget,
                 EstimatedMemory(KindOf(image), image.imgX, image.imgY, request.format));

    // Open looks for the numbered palette file of a row-record file whose palette lies outside
    // it. Without it Open decodes nothing; with a palette given that is no failure, since
    // "Set pall..." then draws the picture.
    BesidePaletteLookup beside;
    NoPixelSink sink;
    const std::string folder = request.standardInput ? "" : FolderOf(request.input);
    Status decoded = DecodeOpenTil(image, folder, beside, sink, progress);
    const bool paletteMissing = decoded.code() == StatusCode::NoPalette;
    if (paletteMissing && !request.palette) return Failed(decoded.reason());

    // "Set pall...": the chosen palette replaces the one in use; a row-record picture is drawn
    // again with it, any other paletted picture keeps its indices and is written through it.
    const std::optional<TilKind> kind = KindOf(image);
    const bool rows = kind && HasRows(*kind);
    const bool usesPalette = kind && IsPaletted(*kind);
    if (request.palette && usesPalette && (decoded.ok() || paletteMissing)) {
        if (Status read = LoadPaletteFile(request.palette->c_str(), image.palette); !read) {
            return Failed(std::string(til_text::kPaletteOpenFailed) + " (" + *request.palette +
                          ": " + read.reason() + ")");
        }
        if (rows) decoded = DecodeRowsSplPalette(image, sink, progress, image.alignMode);
    }
    if (!decoded) {
        std::string reason = decoded.reason();
        // The viewer's words, then what happened: no surface is made here.
        const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(image.imgX, 0)) *
                                     static_cast<std::uint64_t>(std::max(image.imgY, 0));
        if (decoded.code() == StatusCode::SinkRefused && pixels > kMaxPicturePixels) {
            reason += " (the picture is " + std::to_string(image.imgX) + " x " +
                      std::to_string(image.imgY) + ", more than 2^28 pixels)";
        }
        return Failed(reason);
    }
    FileOutcome outcome;
    outcome.ok = true;
    return outcome;
}

FileOutcome ConvertFile(const ConvertRequest& request, Progress& progress) {
    TilImage image;
    std::optional<BudgetHold> memory;
    if (FileOutcome decoded = DecodeFile(request, image, progress, &memory); !decoded.ok) {
        return decoded;
    }
    if (request.beforeWriting) {
        if (std::string refused = request.beforeWriting(); !refused.empty()) return Failed(refused);
    }
    if (Status written = WriteOutput(request, image, progress); !written) {
        return Failed(written.reason());
    }
    FileOutcome outcome;
    outcome.ok = true;
    return outcome;
}

FileOutcome ReportFile(const std::string& input) {
    TilImage image;
    // The report is printed as a line of text: a name with a newline in it must not split it.
    const std::string title = PrintableText(NameOf(input));
    // A kind without a decoder is reported with the sub it had: 0 in a fresh image.
    if (FileOutcome read = ReadInput(input, image); !read.ok) return read;
    FileOutcome outcome;
    outcome.ok = true;
    outcome.report = FileReport(title.empty() ? NameOf(input) : title, image);
    return outcome;
}
