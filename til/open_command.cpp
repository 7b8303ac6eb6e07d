// "Open...": asks for a .til file, reads its header, finds the palette of a file whose palette lies
// outside it, runs the matching decoder, writes the file half of the technical report and refreshes
// the main window's fields.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "til/decoders.h"
#include "til/file_io.h"
#include "til/palette.h"
#include "til/til_header.h"
#include "ui/viewer_dialog.h"

using namespace win;

namespace {

constexpr char kTilFilter[] = "Quorvex til files (*.til)|*.til|All files(*.*)|*.*||";
constexpr char kPaletteFilter[] = "Quorvex spl files (*.spl)|*.spl|All files(*.*)|*.*||";
constexpr std::uint32_t kOpenFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

constexpr char kReportHead[] = "Til file: %s\nSize: %d bytes\n";
constexpr char kReportBlock[] =
    "+++++++++++++++++++++++++++++++++++++++++\ntype:%d sub:%d\nimgX:%d imgY:%d\n\n"
    "+++++++++++++++++++++++++++++++++++++++++\n";

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return (std::filesystem::path(folder) / name).string();
}

// Appends `block` to the report. When it does not fit, older text is dropped from the front, a
// whole line at a time where it can be, so the newest block is always there to read in full.
template <std::size_t N>
void AppendKeepingNewest(FixedText<N>& report, std::string_view block) {
    if (report.size() + block.size() <= FixedText<N>::kMaxLength) {
        report.Append(block);
        return;
    }
    std::string_view old = report.view();
    std::size_t drop = report.size() + block.size() - FixedText<N>::kMaxLength;
    if (drop < old.size()) {
        std::size_t lineEnd = old.find('\n', drop > 0 ? drop - 1 : 0);
        if (lineEnd != std::string_view::npos) drop = lineEnd + 1;
    }
    std::string kept = drop < old.size() ? std::string(old.substr(drop)) : std::string();
    report.Set(kept);
    report.Append(block);
}

std::int32_t ReportedSize(std::int64_t length) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(length < kMax ? length : kMax);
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
            // The name as kept in titleBuffer, so the text always fits the report.
            image.fileReport.Set(Format(kReportHead, image.titleBuffer.c_str(), image.fileSize));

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
    AppendKeepingNewest(image.fileReport,
                        Format(kReportBlock, image.type, image.sub, image.imgX, image.imgY));
    UpdateData(FALSE);
}
