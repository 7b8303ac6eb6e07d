// "Set pall...", the palette keys and the three alignment buttons: each decodes the current
// row-record picture once more from the file that is still open, after changing one input of the
// decoding (the palette, or the row alignment mode), and stores the decoder's result in `loaded`.
#include <cstdint>
#include <string>
#include <vector>

#include "display/til_surface_sink.h"
#include "til/decoders.h"
#include "til/folder_files.h"
#include "til/palette.h"
#include "til/til_header.h"
#include "viewer/decode_status.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_texts.h"

using namespace win;

namespace {

constexpr std::uint32_t kPaletteDialogFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;

}  // namespace

void ViewerCommands::SetPall() {
    FileDialogRequest request;
    request.open = true;
    request.flags = kPaletteDialogFlags;
    request.filter = viewer_text::kSetPaletteFilter;
    request.initialDir = currentFolder;
    const auto chosen = window_.AskForFile(request);
    if (!chosen) return;
    ApplyPaletteFile(chosen->pathName, chosen->fileName);
}

void ViewerCommands::ApplyPaletteFile(const std::string& path, const std::string& name) {
    // The name is shown before the file is opened, so it stays even when the file cannot be read.
    shownPaletteName = name;
    shownPalettePath = path;
    window_.ShowFields();

    if (!LoadPaletteFile(path.c_str(), tilImage.palette)) {
        window_.ShowMessage(viewer_text::kPaletteOpenFailed, viewer_text::kPaletteOpenCaption);
        return;
    }

    // The external-palette decoder serves both kinds of row-record file, so a picture that holds
    // its own palette is shown with the chosen one.
    if (tilImage.type == kTypeRows) {
        TilSurfaceSink sink(display);
        display.loaded = ShowDecodeStatus(
            display,
            DecodeRowsSplPalette(tilImage, sink, window_.ProgressControl(), tilImage.alignMode));
    }
}

bool ViewerCommands::StepPalette(bool next) {
    // Only the kinds that "Set pall..." draws again take another palette.
    if (tilImage.type != kTypeRows || shownFileName.empty()) return false;
    // The folder of the palette file shown; with none shown, the .til file's folder.
    const bool paletteShown = !shownPaletteName.empty() && !shownPalettePath.empty() &&
                              NameOf(shownPalettePath) == shownPaletteName;
    const std::string folder = paletteShown ? FolderOf(shownPalettePath) : currentFolder;
    const std::string current = paletteShown ? shownPaletteName : std::string();
    FolderStep step = next ? FolderStep::Next : FolderStep::Previous;
    if (!paletteShown) step = next ? FolderStep::First : FolderStep::Last;
    const std::vector<std::string> names = ListFolder(folder, IsPaletteFileName);
    const auto chosen = StepInFolder(names, current, step);
    if (!chosen) return false;
    ApplyPaletteFile(InFolder(folder, *chosen), *chosen);
    return true;
}

// Sets the mode whatever is loaded, and decodes a row-record picture again in it, even when the
// mode was already in force.
void ViewerCommands::AlignRows(RowAlign mode) {
    TilImage& image = tilImage;
    image.alignMode = mode;
    if (image.type != kTypeRows) return;
    TilSurfaceSink sink(display);
    if (image.sub == kSubPaletteFile) {
        display.loaded = ShowDecodeStatus(
            display, DecodeRowsSplPalette(image, sink, window_.ProgressControl(), mode));
    } else if (image.sub == kSubPaletteInside) {
        display.loaded = ShowDecodeStatus(
            display, DecodeRowsOwnPalette(image, sink, window_.ProgressControl(), mode));
    }
}
