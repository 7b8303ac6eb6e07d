// "Open...": asks for a .til file, reads its header, finds the palette of a file whose palette lies
// outside it, runs the matching decoder, writes the file half of the technical report and refreshes
// the main window's fields.
#include <cstdint>
#include <filesystem>
#include <string>

#include "til/decoders.h"
#include "til/file_io.h"
#include "til/file_report.h"
#include "til/palette.h"
#include "til/til_header.h"
#include "ui/viewer_dialog.h"

using namespace win;

namespace {

constexpr char kTilFilter[] = "Quorvex til files (*.til)|*.til|All files(*.*)|*.*||";
constexpr char kPaletteFilter[] = "Quorvex spl files (*.spl)|*.spl|All files(*.*)|*.*||";
constexpr std::uint32_t kOpenFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

void CViewerDialog::OnFileOpen() {
    TilImage& image = tilImage;

    // From the next display tick on, the old picture is no longer drawn.
    image.loaded = 0;
    shownImgX = 0;
    shownImgY = 0;

    CFileDialog tilDialog(TRUE, nullptr, nullptr, kOpenFlags, kTilFilter);
    tilDialog.initialDir = currentFolder;
    if (tilDialog.DoModal() == IDOK) {
        const std::string path = tilDialog.GetPathName();
        const std::string name = tilDialog.GetFileName();
        currentFolder = FolderOf(path);
        shownFileName = name;
        image.titleBuffer.Set(name);

        if (!image.tilFile.Open(path.c_str())) {
            MessageBox("Can`t open til file!", "Open file Error!", MB_OK);
        } else {
            image.fileSize = ReportedSize(FileLength(image.tilFile.get()));
            WriteReportHead(image);

            ReadTilHeader(image);
            shownImgX = image.imgX;
            shownImgY = image.imgY;

            if (ReadTilSub(image)) {
                if (!NeedsPaletteFile(image)) {
                    image.loaded = DecodeTil(image, display, progressBar, image.alignMode);
                    if (image.type == kTypeRows) UpdateData(FALSE);
                } else {
                    const std::string paletteName = PaletteFileName(ReadPaletteNumber(image));
                    shownPaletteName = paletteName;
                    UpdateData(FALSE);

                    // The numbered palette file lies beside the .til file.
                    bool paletteRead = LoadPaletteFile(InFolder(currentFolder, paletteName).c_str(),
                                                       image.palette);
                    if (!paletteRead) {
                        CFileDialog paletteDialog(TRUE, nullptr, nullptr, kOpenFlags,
                                                  kPaletteFilter);
                        paletteDialog.initialDir = currentFolder;
                        if (paletteDialog.DoModal() == IDOK) {
                            shownPaletteName = paletteDialog.GetFileName();
                            paletteRead =
                                LoadPaletteFile(paletteDialog.GetPathName().c_str(), image.palette);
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
            }
        }
    }

    // Every path ends here, the cancelled dialog included.
    shownType = image.type;
    AppendReportBlock(image);
    UpdateData(FALSE);
}
