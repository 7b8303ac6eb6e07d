#include "cli/convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "export/png_writer.h"
#include "export/tga_writer.h"
#include "platform/ddraw/ddraw.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/file_report.h"
#include "til/palette.h"
#include "til/til_header.h"
#include "til/til_image.h"

namespace fs = std::filesystem;

namespace {

// The message boxes the decoders would show; the first one becomes the file's failure reason.
class MessageKeeper final : public win::MessageBoxHost {
  public:
    int MessageBox(win::HWND, const std::string& text, const std::string&, win::UINT) override {
        if (first_.empty()) first_ = text;
        return win::IDOK;
    }
    const std::string& first() const { return first_; }

  private:
    std::string first_;
};

// The display of one file: a display object with no screen. Nothing shows what the decoder draws,
// so its surface keeps no pixels: the output is written from the decoded buffers, as Save does.
class HeadlessDisplay {
  public:
    explicit HeadlessDisplay(win::MessageBoxHost& messages) {
        state.messages = &messages;
        state.screen = nullptr;
        if (ddraw::DirectDrawCreateHeadless(&state.directDraw) != ddraw::DD_OK) {
            state.directDraw = nullptr;
        }
    }
    ~HeadlessDisplay() {
        ReleaseImageSurface(state);
        ReleaseDirectDraw(state);
    }
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    DisplayState state;
};

FileOutcome Failed(std::string reason) { return FailedOutcome(std::move(reason)); }

std::string UnsupportedType(const TilImage& image) {
    return "unsupported type " + std::to_string(image.type);
}

std::string WriteFailure(const char* what, const std::string& output, int error) {
    std::string text = std::string(what) + " " + output;
    if (error != 0) text += ": " + std::string(std::strerror(error));
    return text;
}

}  // namespace

// The file, its size, the title and the head of the report, as Open makes them. Only regular
// files are opened: a folder or a device has no picture, and a pipe could keep the run waiting
// forever.
bool OpenTilFile(TilImage& image, const std::string& input, std::string* reason) {
    struct stat info {};
    if (stat(input.c_str(), &info) != 0) {
        *reason = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *reason = kIsAFolder;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = "not a regular file";
        return false;
    }
    if (!image.tilFile.Open(input.c_str())) {
        *reason = std::string("Can`t open til file! (") + std::strerror(errno) + ")";
        return false;
    }
    image.titleBuffer.Set(fs::path(input).filename().string());
    image.fileSize = ReportedSize(info.st_size);  // the file was just looked at
    WriteReportHead(image);
    ReadTilHeader(image);
    return true;
}

// The numbered palette file of a type-3 sub-0 file, looked for beside the .til file.
std::string NumberedPalettePath(const TilImage& image, const std::string& input) {
    const std::string name = PaletteFileName(ReadPaletteNumber(image));
    const fs::path folder = fs::path(input).parent_path();
    return folder.empty() ? name : (folder / name).string();
}

namespace {

std::string WriteOutput(const ConvertRequest& request, const TilImage& image,
                        win::ProgressTarget& progress) {
    if (request.format == OutputFormat::Png) {
        std::string error;
        if (WritePng(request.output.c_str(), image, request.png, &error, &progress,
                     Durability::Later) == 0) {
            return error;
        }
        return {};
    }
    const TgaResult result = WriteTgaFile(request.output.c_str(), image, &progress,
                                          Durability::Later, TgaBuffering::Bands);
    switch (result.status) {
        case TgaStatus::Ok:
            return {};
        case TgaStatus::CannotCreate:
            return WriteFailure("cannot create", request.output, result.error);
        case TgaStatus::NoBuffer:
            return "Can`t creating data buffer!!! (no memory for the TGA pixels)";
        case TgaStatus::Refused:
            return SourceStatusText(result.source);
        case TgaStatus::WriteFailed:
            return WriteFailure("cannot write", request.output, result.error);
    }
    return "cannot write " + request.output;
}

constexpr char kPaletteOpenFailed[] = "Can`t opeb SPL file!";

}  // namespace

FileOutcome FailedOutcome(std::string reason) {
    FileOutcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

std::uint64_t EstimatedMemory(std::int32_t type, std::int32_t sub, std::int32_t imgX,
                              std::int32_t imgY, OutputFormat format) {
    const std::uint64_t width = imgX > 0 ? static_cast<std::uint64_t>(imgX) : 0;
    const std::uint64_t height = imgY > 0 ? static_cast<std::uint64_t>(imgY) : 0;
    const std::uint64_t pixels = width * height;
    // A surface the display refuses ends the decode before any picture-sized buffer is made.
    if (pixels > ddraw::kMaxSurfacePixels) return 0;
    // The headless surface keeps no pixels.
    std::uint64_t bytes = 0;
    if (type == 1) {
        bytes += (sub != 0 ? 1 : 2) * pixels;  // the pixels as read
    } else {
        bytes += pixels + 16 * height;  // the index canvas, row offsets and placements
    }
    bytes += format == OutputFormat::Tga ? 3 * pixels : 3 * width;
    return bytes;
}

FileOutcome DecodeFile(const ConvertRequest& request, TilImage& image,
                       win::ProgressTarget& progress, std::optional<BudgetHold>* memory) {
    image.alignMode = request.alignMode;
    std::string reason;
    if (!OpenTilFile(image, request.input, &reason)) return Failed(reason);
    if (!ReadTilSub(image)) return Failed(UnsupportedType(image));
    if (request.maxPixels != 0) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(image.imgX, 0)) *
                                     static_cast<std::uint64_t>(std::max(image.imgY, 0));
        if (pixels > request.maxPixels) {
            return Failed("the picture has more than " + std::to_string(request.maxPixels) +
                          " pixels");
        }
    }

    const bool rows = image.type == kTypeRows;
    // Open looks for the numbered palette file of a row-record file whose palette lies outside
    // it. Without it Open decodes nothing; with a palette given that is no failure, since
    // "Set pall..." then draws the picture.
    bool openDecodes = true;
    if (NeedsPaletteFile(image)) {
        const std::string palettePath = NumberedPalettePath(image, request.input);
        if (!LoadPaletteFile(palettePath.c_str(), image.palette)) {
            if (!request.palette) {
                return Failed("cannot open its palette file " + palettePath + ": " +
                              std::strerror(errno));
            }
            openDecodes = false;
        }
    }

    std::optional<BudgetHold> ownHold;
    std::optional<BudgetHold>& hold = memory != nullptr ? *memory : ownHold;
    hold.emplace(request.budget,
                 EstimatedMemory(image.type, image.sub, image.imgX, image.imgY, request.format));
    MessageKeeper messages;
    HeadlessDisplay display(messages);
    if (display.state.directDraw == nullptr) return Failed("cannot make a display object");

    int loaded = 0;
    if (openDecodes) loaded = DecodeTil(image, display.state, progress, image.alignMode);

    // "Set pall...": the chosen palette replaces the one in use; a row-record picture is drawn
    // again with it, any other paletted picture keeps its indices and is written through it.
    const bool usesPalette = rows || (image.type == kTypeFlat && image.sub == 1);
    if (request.palette && usesPalette && (loaded != 0 || !openDecodes)) {
        if (!LoadPaletteFile(request.palette->c_str(), image.palette)) {
            return Failed(std::string(kPaletteOpenFailed) + " (" + *request.palette + ": " +
                          std::strerror(errno) + ")");
        }
        if (rows) loaded = DecodeRowsSplPalette(image, display.state, progress, image.alignMode);
    }
    if (loaded == 0) {
        return Failed(messages.first().empty() ? "the picture could not be decoded"
                                               : messages.first());
    }

    // The writers read the image state's buffers, never the surface: it goes before they start.
    ReleaseImageSurface(display.state);
    FileOutcome outcome;
    outcome.ok = true;
    return outcome;
}

FileOutcome ConvertFile(const ConvertRequest& request, win::ProgressTarget& progress) {
    TilImage image;
    std::optional<BudgetHold> memory;
    if (FileOutcome decoded = DecodeFile(request, image, progress, &memory); !decoded.ok) {
        return decoded;
    }
    if (std::string failure = WriteOutput(request, image, progress); !failure.empty()) {
        return Failed(failure);
    }
    FileOutcome outcome;
    outcome.ok = true;
    return outcome;
}

FileOutcome ReportFile(const std::string& input) {
    TilImage image;
    std::string reason;
    if (!OpenTilFile(image, input, &reason)) return Failed(reason);
    // A kind without a decoder is reported with the sub it had: 0 in a fresh image.
    ReadTilSub(image);
    AppendReportBlock(image);
    FileOutcome outcome;
    outcome.ok = true;
    outcome.report = image.fileReport.str();
    return outcome;
}
