// The main window's inputs beyond its menu and buttons: a file named at start-up, a dropped file,
// the folder keys (PageDown, PageUp, Home, End), the palette keys ("]" and "["), and the tooltip
// that tells what lies under the pointer in the view. Each one opens or applies a file through
// the same command as the matching dialog.
#include <string>

#include "til/folder_files.h"
#include "ui/viewer_dialog.h"

using namespace win;

void CViewerDialog::OnOpenStartFile() {
    if (!startFile.empty()) commands.OpenFile(startFile);
}

void CViewerDialog::OnDropFiles(const DroppedFiles& files) {
    // Several files dropped at once: the first is opened, as the dialog takes one file.
    if (files.paths.empty()) return;
    commands.OpenFile(files.paths.front());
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
    if (commands.StepFolder(step)) RefreshToolTip();
    return true;
}

bool CViewerDialog::OnChar(WPARAM character) {
    if (character != ']' && character != '[') return false;
    if (commands.StepPalette(character == ']')) RefreshToolTip();
    return true;
}

void CViewerDialog::OnMouseMove(int x, int y) {
    pointerInClient_ = true;
    pointer_ = POINT{x, y};
    const std::string text = commands.DescribePixelAt(x, y);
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
