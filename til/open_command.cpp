// "Open...": asks for a .til file, reads its header, finds the palette of a file whose palette lies
// outside it, runs the matching decoder, writes the file half of the technical report and refreshes
// the main window's fields. Everything after the dialog is one routine, OpenFile, which a file
// named at start-up, a dropped file and the folder keys use as well.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "til/decoders.h"
#include "til/file_io.h"
#include "til/file_report.h"
#include "til/folder_files.h"
#include "til/palette.h"
#include "til/til_header.h"
#include "ui/viewer_dialog.h"

using namespace win;

namespace {

constexpr char kTilFilter[] = "Quorvex til files (*.til)|*.til|All files(*.*)|*.*||";
constexpr char kPaletteFilter[] = "Quorvex spl files (*.spl)|*.spl|All files(*.*)|*.*||";
constexpr std::uint32_t kOpenFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

}  // namespace

void CViewerDialog::OnFileOpen() {
    BeginOpen();
    CFileDialog tilDialog(TRUE, nullptr, nullptr, kOpenFlags, kTilFilter);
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
    image.titleBuffer.Set(name);

    // A folder opens as a stream on this system, but holds no bytes to read: it cannot be
    // opened as a file (a dialog never hands one over; a command line or a drop can).
    std::error_code error;
    const bool folder = std::filesystem::is_directory(path, error);
    if (folder || !image.tilFile.Open(path.c_str())) {
        if (folder) image.tilFile.Close();
        MessageBox("Can`t open til file!", "Open file Error!", MB_OK);
        return;
    }
    image.fileSize = ReportedSize(FileLength(image.tilFile.get()));
    WriteReportHead(image);

    ReadTilHeader(image);
    shownImgX = image.imgX;
    shownImgY = image.imgY;

    if (!ReadTilSub(image)) return;
    if (!NeedsPaletteFile(image)) {
        image.loaded = DecodeTil(image, display, progressBar, image.alignMode);
        if (image.type == kTypeRows) UpdateData(FALSE);
        return;
    }
    const std::string paletteName = PaletteFileName(ReadPaletteNumber(image));
    // The numbered palette file lies beside the .til file.
    const std::string palettePath = InFolder(currentFolder, paletteName);
    shownPaletteName = paletteName;
    shownPalettePath = palettePath;
    UpdateData(FALSE);

    bool paletteRead = LoadPaletteFile(palettePath.c_str(), image.palette);
    if (!paletteRead) {
        CFileDialog paletteDialog(TRUE, nullptr, nullptr, kOpenFlags, kPaletteFilter);
        paletteDialog.initialDir = currentFolder;
        if (paletteDialog.DoModal() == IDOK) {
            shownPaletteName = paletteDialog.GetFileName();
            shownPalettePath = paletteDialog.GetPathName();
            paletteRead = LoadPaletteFile(paletteDialog.GetPathName().c_str(), image.palette);
            if (!paletteRead) {
                MessageBox("Can`t opeb SPL file!", "PAll open Error!", MB_OK);
            }
        }
    }
    if (paletteRead) {
        image.loaded = DecodeTil(image, display, progressBar, image.alignMode);
    }
    UpdateData(FALSE);
}
