// "Set pall..." and the three alignment buttons: each decodes the current row-record picture once
// more from the file that is still open, after changing one input of the decoding (the palette, or
// the row alignment mode), and stores the decoder's result in `loaded`.
#include <cstdint>
#include <string>

#include "display/til_surface_sink.h"
#include "display/viewer_texts.h"
#include "til/decoders.h"
#include "til/palette.h"
#include "til/til_header.h"
#include "ui/viewer_dialog.h"

using namespace win;

namespace {

constexpr const char* kPaletteFilter = viewer_text::kSetPaletteFilter;
constexpr std::uint32_t kPaletteDialogFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;

}  // namespace

void CViewerDialog::OnSetPall() {
    CFileDialog dialog(Platform(), TRUE, nullptr, nullptr, kPaletteDialogFlags, kPaletteFilter);
    dialog.initialDir = currentFolder;
    if (dialog.DoModal() != IDOK) return;
    ApplyPaletteFile(dialog.GetPathName(), dialog.GetFileName());
}

void CViewerDialog::ApplyPaletteFile(const std::string& path, const std::string& name) {
    // The name is shown before the file is opened, so it stays even when the file cannot be read.
    shownPaletteName = name;
    shownPalettePath = path;
    UpdateData(FALSE);

    if (!LoadPaletteFile(path.c_str(), tilImage.palette)) {
        MessageBox(viewer_text::kPaletteOpenFailed, viewer_text::kPaletteOpenCaption, MB_OK);
        return;
    }

    // The external-palette decoder serves both kinds of row-record file, so a picture that holds
    // its own palette is shown with the chosen one.
    if (tilImage.type == kTypeRows) {
        TilSurfaceSink sink(display);
        tilImage.loaded = ShowDecodeStatus(
            display, DecodeRowsSplPalette(tilImage, sink, progressBar, tilImage.alignMode));
    }
}

namespace {

// Sets the mode whatever is loaded, and decodes a row-record picture again in it, even when the
// mode was already in force.
void AlignRows(CViewerDialog& viewer, int mode) {
    TilImage& image = viewer.tilImage;
    image.alignMode = mode;
    if (image.type != kTypeRows) return;
    TilSurfaceSink sink(viewer.display);
    if (image.sub == kSubPaletteFile) {
        image.loaded = ShowDecodeStatus(
            viewer.display, DecodeRowsSplPalette(image, sink, viewer.progressBar, mode));
    } else if (image.sub == kSubPaletteInside) {
        image.loaded = ShowDecodeStatus(
            viewer.display, DecodeRowsOwnPalette(image, sink, viewer.progressBar, mode));
    }
}

}  // namespace

void CViewerDialog::OnAlignLeft() { AlignRows(*this, kAlignLeft); }
void CViewerDialog::OnAlignOffset() { AlignRows(*this, kAlignOffset); }
void CViewerDialog::OnAlignRight() { AlignRows(*this, kAlignRight); }
