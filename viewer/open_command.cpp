// "Open...": asks for a .til file, reads its header, finds the palette of a file whose palette lies
// outside it, runs the matching decoder, writes the file half of the technical report and refreshes
// the main window's fields. Everything after the dialog is one routine, OpenFile, which a file
// named at start-up, a dropped file and the folder keys use as well.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "display/til_surface_sink.h"
#include "display/viewer_texts.h"
#include "til/file_report.h"
#include "til/folder_files.h"
#include "til/palette.h"
#include "til/til_header.h"
#include "til/til_open.h"
#include "ui/viewer_dialog.h"

using namespace win;

namespace {

using viewer_text::kTilFilter;
constexpr const char* kPaletteFilter = viewer_text::kOpenPaletteFilter;
constexpr std::uint32_t kOpenFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

// The viewer's way to a palette file: the numbered file beside the .til file is shown in the
// palette field before it is read; when it cannot be read, the user is asked for one.
class AskingPaletteLookup final : public PaletteLookup {
  public:
    explicit AskingPaletteLookup(CViewerDialog& viewer) : viewer_(viewer) {}

    void Trying(const std::string& path, const std::string& name) override {
        viewer_.shownPaletteName = name;
        viewer_.shownPalettePath = path;
        viewer_.UpdateData(FALSE);
    }

    Status Otherwise(TilImage& image, const Status&) override {
        CFileDialog paletteDialog(viewer_.Platform(), TRUE, nullptr, nullptr, kOpenFlags,
                                  kPaletteFilter);
        paletteDialog.initialDir = viewer_.currentFolder;
        if (paletteDialog.DoModal() != IDOK) return Status::Failure("no palette file chosen");
        viewer_.shownPaletteName = paletteDialog.GetFileName();
        viewer_.shownPalettePath = paletteDialog.GetPathName();
        Status read = LoadPaletteFile(paletteDialog.GetPathName().c_str(), image.palette);
        if (!read)
            viewer_.MessageBox(viewer_text::kPaletteOpenFailed, viewer_text::kPaletteOpenCaption,
                               MB_OK);
        return read;
    }

  private:
    CViewerDialog& viewer_;
};

}  // namespace

void CViewerDialog::OnFileOpen() {
    BeginOpen();
    CFileDialog tilDialog(Platform(), TRUE, nullptr, nullptr, kOpenFlags, kTilFilter);
    tilDialog.initialDir = currentFolder;
    if (tilDialog.DoModal() == IDOK)
        OpenChosenFile(tilDialog.GetPathName(), tilDialog.GetFileName());
    // Every path ends here, the cancelled dialog included.
    EndOpen();
}

void CViewerDialog::OpenFile(const std::string& path) {
    // The dialog hands over a full path; a path from elsewhere is made one, so that the folder of
    // the file is known.
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) full = std::filesystem::path(path);
    BeginOpen();
    OpenChosenFile(full.string(), full.filename().string());
    EndOpen();
}

void CViewerDialog::BeginOpen() {
    // From the next display tick on, the old picture is no longer drawn.
    tilImage.loaded = 0;
    shownImgX = 0;
    shownImgY = 0;
}

void CViewerDialog::EndOpen() {
    shownType = tilImage.type;
    AppendReportBlock(tilImage);
    UpdateData(FALSE);
}

void CViewerDialog::OpenChosenFile(const std::string& path, const std::string& name) {
    TilImage& image = tilImage;
    currentFolder = FolderOf(path);
    shownFileName = name;

    if (!ReadTilFile(image, path, name)) {
        MessageBox(viewer_text::kTilOpenFailed, viewer_text::kTilOpenCaption, MB_OK);
        return;
    }
    shownImgX = image.imgX;
    shownImgY = image.imgY;
    if (!HasDecoder(image)) return;

    AskingPaletteLookup palettes(*this);
    TilSurfaceSink sink(display);
    const OpenResult opened = DecodeOpenTil(image, currentFolder, palettes, sink, progressBar);
    if (opened.step == OpenResult::Step::Decoded) {
        image.loaded = ShowDecodeStatus(display, opened.decode);
    }
    // A row-record picture shows its fields again once it is decoded (or its palette is not
    // found).
    if (image.type == kTypeRows) UpdateData(FALSE);
}
