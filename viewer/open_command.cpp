// "Open...": asks for a .til file, reads its header, finds the palette of a file whose palette lies
// outside it, runs the matching decoder, writes the file half of the technical report and refreshes
// the main window's fields. Everything after the dialog is one routine, OpenFile, which a file
// named at start-up, a dropped file and the folder keys use as well.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "display/til_surface_sink.h"
#include "til/file_report.h"
#include "til/folder_files.h"
#include "til/palette.h"
#include "til/til_header.h"
#include "til/til_open.h"
#include "viewer/decode_status.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_texts.h"

using namespace win;

namespace {

constexpr std::uint32_t kOpenFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

FileDialogRequest OpenRequest(const char* filter, const std::string& folder) {
    FileDialogRequest request;
    request.open = true;
    request.flags = kOpenFlags;
    request.filter = filter;
    request.initialDir = folder;
    return request;
}

// The viewer's way to a palette file: the numbered file beside the .til file is shown in the
// palette field before it is read; when it cannot be read, the user is asked for one.
class AskingPaletteLookup final : public PaletteLookup {
  public:
    AskingPaletteLookup(ViewerCommands& viewer, ViewerWindow& window)
        : viewer_(viewer), window_(window) {}

    void Trying(const std::string& path, const std::string& name) override {
        viewer_.shownPaletteName = name;
        viewer_.shownPalettePath = path;
        window_.ShowFields();
    }

    Status Otherwise(TilImage& image, const Status&) override {
        const auto chosen =
            window_.AskForFile(OpenRequest(viewer_text::kOpenPaletteFilter, viewer_.currentFolder));
        if (!chosen) return Status::Failure("no palette file chosen");
        viewer_.shownPaletteName = chosen->fileName;
        viewer_.shownPalettePath = chosen->pathName;
        Status read = LoadPaletteFile(chosen->pathName.c_str(), image.palette);
        if (!read) {
            window_.ShowMessage(viewer_text::kPaletteOpenFailed, viewer_text::kPaletteOpenCaption);
        }
        return read;
    }

  private:
    ViewerCommands& viewer_;
    ViewerWindow& window_;
};

}  // namespace

void ViewerCommands::FileOpen() {
    BeginOpen();
    const auto chosen = window_.AskForFile(OpenRequest(viewer_text::kTilFilter, currentFolder));
    if (chosen) OpenChosenFile(chosen->pathName, chosen->fileName);
    // Every path ends here, the cancelled dialog included.
    EndOpen();
}

void ViewerCommands::OpenFile(const std::string& path) {
    // The dialog hands over a full path; a path from elsewhere is made one, so that the folder of
    // the file is known.
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) full = std::filesystem::path(path);
    BeginOpen();
    OpenChosenFile(full.string(), full.filename().string());
    EndOpen();
}

bool ViewerCommands::StepFolder(FolderStep step) {
    // Nothing is browsed before a file has been opened.
    if (shownFileName.empty()) return false;
    const std::vector<std::string> names = ListFolder(currentFolder, IsTilFileName);
    const auto next = StepInFolder(names, shownFileName, step);
    if (!next) return false;
    OpenFile(InFolder(currentFolder, *next));
    return true;
}

void ViewerCommands::BeginOpen() {
    // From the next display tick on, the old picture is no longer drawn.
    display.loaded = 0;
    shownImgX = 0;
    shownImgY = 0;
}

void ViewerCommands::EndOpen() {
    shownType = tilImage.type;
    AppendReportBlock(fileReport, tilImage);
    window_.ShowFields();
}

void ViewerCommands::OpenChosenFile(const std::string& path, const std::string& name) {
    TilImage& image = tilImage;
    currentFolder = FolderOf(path);
    shownFileName = name;

    titleBuffer.Set(name.empty() ? NameOf(path) : name);
    if (!ReadTilFile(image, path)) {
        window_.ShowMessage(viewer_text::kTilOpenFailed, viewer_text::kTilOpenCaption);
        return;
    }
    WriteReportHead(fileReport, titleBuffer.view(), image.fileSize);
    shownImgX = image.imgX;
    shownImgY = image.imgY;
    if (!HasDecoder(image)) return;

    AskingPaletteLookup palettes(*this, window_);
    TilSurfaceSink sink(display);
    const Status opened =
        DecodeOpenTil(image, currentFolder, palettes, sink, window_.ProgressControl());
    // Without its palette file nothing was decoded, and `loaded` is left as it is.
    if (opened.code() != StatusCode::NoPalette) display.loaded = ShowDecodeStatus(display, opened);
    // A row-record picture shows its fields again once it is decoded (or its palette is not
    // found).
    if (image.type == kTypeRows) window_.ShowFields();
}
