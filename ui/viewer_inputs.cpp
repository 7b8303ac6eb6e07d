// The main window's inputs beyond its menu and buttons: a file named at start-up, a dropped file,
// the folder keys (PageDown, PageUp, Home, End), the palette keys ("]" and "["), and the tooltip
// that tells what lies under the pointer in the view. Each one opens or applies a file through
// the same routine as the matching dialog command.
#include <string>

#include "display/frame.h"
#include "til/folder_files.h"
#include "til/pixel_info.h"
#include "til/til_header.h"
#include "ui/viewer_dialog.h"

using namespace win;

bool CViewerDialog::OnInputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_KEYDOWN:
            *result = OnKeyDown(wParam) ? 1 : 0;
            return true;
        case WM_CHAR:
            *result = OnChar(wParam) ? 1 : 0;
            return true;
        case WM_MOUSEMOVE:
            OnMouseMove(PointX(lParam), PointY(lParam));
            *result = 0;
            return true;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            *result = 0;
            return true;
        case WM_DROPFILES:
            if (lParam != 0) OnDropFiles(*reinterpret_cast<const DroppedFiles*>(lParam));
            *result = 0;
            return true;
        case kOpenStartFileMessage:
            OnOpenStartFile();
            *result = 0;
            return true;
        default:
            return false;
    }
}

void CViewerDialog::OnOpenStartFile() {
    if (!startFile.empty()) OpenFile(startFile);
}

void CViewerDialog::OnDropFiles(const DroppedFiles& files) {
    // Several files dropped at once: the first is opened, as the dialog takes one file.
    if (files.paths.empty()) return;
    OpenFile(files.paths.front());
    RefreshToolTip();
}

bool CViewerDialog::OnKeyDown(WPARAM key) {
    FolderStep step;
    switch (key) {
        case VK_NEXT:
            step = FolderStep::Next;
            break;
        case VK_PRIOR:
            step = FolderStep::Previous;
            break;
        case VK_HOME:
            step = FolderStep::First;
            break;
        case VK_END:
            step = FolderStep::Last;
            break;
        default:
            return false;
    }
    // Nothing is browsed before a file has been opened.
    if (shownFileName.empty()) return true;
    const std::vector<std::string> names = ListFolder(currentFolder, IsTilFileName);
    if (auto next = StepInFolder(names, shownFileName, step)) {
        OpenFile(InFolder(currentFolder, *next));
        RefreshToolTip();
    }
    return true;
}

bool CViewerDialog::OnChar(WPARAM character) {
    if (character != ']' && character != '[') return false;
    // Only the kinds that "Set pall..." draws again take another palette.
    if (tilImage.type != kTypeRows || shownFileName.empty()) return true;
    // The folder of the palette file shown; with none shown, the .til file's folder.
    const bool paletteShown = !shownPaletteName.empty() && !shownPalettePath.empty() &&
                              NameOf(shownPalettePath) == shownPaletteName;
    const std::string folder = paletteShown ? FolderOf(shownPalettePath) : currentFolder;
    const std::string current = paletteShown ? shownPaletteName : std::string();
    FolderStep step = character == ']' ? FolderStep::Next : FolderStep::Previous;
    if (!paletteShown) step = character == ']' ? FolderStep::First : FolderStep::Last;
    const std::vector<std::string> names = ListFolder(folder, IsPaletteFileName);
    if (auto next = StepInFolder(names, current, step)) {
        ApplyPaletteFile(InFolder(folder, *next), *next);
        RefreshToolTip();
    }
    return true;
}

void CViewerDialog::OnMouseMove(int x, int y) {
    pointerInClient_ = true;
    pointer_ = POINT{x, y};
    std::string text;
    if (auto pixel = PicturePixelAt(display, tilImage, x, y)) {
        text = DescribePixel(tilImage, pixel->x, pixel->y);
    }
    if (text.empty() && shownToolTip_.empty()) return;
    shownToolTip_ = text;
    Platform().ShowToolTip(m_hWnd, POINT{x, y}, text);
}

void CViewerDialog::RefreshToolTip() {
    if (pointerInClient_) OnMouseMove(pointer_.x, pointer_.y);
}

void CViewerDialog::OnMouseLeave() {
    pointerInClient_ = false;
    if (shownToolTip_.empty()) return;
    shownToolTip_.clear();
    Platform().ShowToolTip(m_hWnd, POINT{}, "");
}
