/*
 * Implements the main window, a dialog on template 102. One dispatch hands its messages to
 * handlers, and most of those call the viewer commands. The dialog also serves as the commands'
 * window: it gives them file dialogs, message boxes, a field refresh through the data exchange,
 * the progress control and timers. The display runs from WM_CREATE to WM_DESTROY, and each timer
 * tick presents one frame.
 */
#include "ui/viewer_dialog.h"

#include "til/decoders.h"
#include "ui/about_dialog.h"
#include "ui/resource_ids.h"

using namespace win;

namespace {
HICON LoadAppIcon(WindowPlatform& platform, int id) {
    // The icon handle is the resource id itself when the table holds that icon group, and 0 when
    // it does not.
    return platform.GetResources().FindIcon(id) != nullptr ? id : 0;
}
}  // namespace

CViewerDialog::CViewerDialog(WindowPlatform& platform, CWnd* parent)
    : CDialog(platform, ids::kViewerDialog, parent),
      commands(static_cast<ViewerWindow&>(*this)),
      appIcon(LoadAppIcon(platform, ids::kAppIcon)) {}

bool CViewerDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        // OnCreate's value is returned as the result, so -1 can end creation.
        case WM_CREATE:
            *result = OnCreate(lParam);
            return true;
        case WM_DESTROY:
            OnDestroy();
            break;
        case WM_TIMER:
            OnTimer(wParam);
            break;
        case WM_PAINT:
            OnPaint();
            break;
        case WM_QUERYDRAGICON:
            *result = OnQueryDragIcon();
            return true;
        case WM_SYSCOMMAND:
            OnSysCommand(static_cast<UINT>(wParam), lParam);
            break;
        case WM_COMMAND:
            // Menu items and buttons only (notification code 0); Enter, Escape and the rest are
            // the dialog's.
            if (HiWord(wParam) != 0 || !OnCommand(LoWord(wParam))) {
                return CDialog::OnWndMsg(message, wParam, lParam, result);
            }
            break;
        case WM_KEYDOWN:
            *result = OnKeyDown(wParam) ? 1 : 0;
            return true;
        case WM_CHAR:
            *result = OnChar(wParam) ? 1 : 0;
            return true;
        case WM_MOUSEMOVE:
            OnMouseMove(PointX(lParam), PointY(lParam));
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        case WM_DROPFILES:
            // The pointer is only read when lParam is nonzero.
            if (lParam != 0) OnDropFiles(*reinterpret_cast<const DroppedFiles*>(lParam));
            break;
        case kOpenStartFileMessage:
            OnOpenStartFile();
            break;
        default:
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
    *result = 0;
    return true;
}

bool CViewerDialog::OnCommand(UINT id) {
    switch (id) {
        case ids::kFileOpen:
            commands.FileOpen();
            return true;
        case ids::kFileSave:
            commands.FileSave();
            return true;
        case ids::kInfo:
            commands.Info();
            return true;
        case ids::kAbout:
            OnAbout();
            return true;
        case ids::kSetPall:
            commands.SetPall();
            return true;
        case ids::kAlignLeftButton:
            commands.AlignRows(RowAlign::Left);
            return true;
        case ids::kAlignOffsetButton:
            commands.AlignRows(RowAlign::Offset);
            return true;
        case ids::kAlignRightButton:
            commands.AlignRows(RowAlign::Right);
            return true;
        default:
            return false;
    }
}

void CViewerDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // The controls are bound to the commands' shown fields, so ShowFields' UpdateData(false)
    // copies those fields into the edits.
    DDX_Control(dx, ids::kProgressBar, progressBar);
    DDX_Text(dx, ids::kTypeEdit, commands.shownType);
    DDX_Text(dx, ids::kImgXEdit, commands.shownImgX);
    DDX_Text(dx, ids::kImgYEdit, commands.shownImgY);
    DDX_Text(dx, ids::kFileNameEdit, commands.shownFileName);
    DDX_Text(dx, ids::kPaletteNameEdit, commands.shownPaletteName);
}

BOOL CViewerDialog::OnInitDialog() {
    CDialog::OnInitDialog();

    WindowPlatform& platform = Platform();
    // The separator and the About item are only added when a window menu exists and the string is
    // found and not empty. OnSysCommand matches the item's id.
    if (platform.HasSystemMenu(m_hWnd)) {
        std::string about;
        if (platform.GetResources().FindString(ids::kAboutMenuString, &about) && !about.empty()) {
            platform.AppendSystemMenu(m_hWnd, MF_SEPARATOR, 0, "");
            platform.AppendSystemMenu(m_hWnd, MF_STRING, ids::kSysAbout, about);
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, appIcon);
    SendMessage(WM_SETICON, ICON_SMALL, appIcon);
    platform.DragAcceptFiles(m_hWnd, true);
    // The file named at start-up opens once the window runs, as if chosen in "Open...".
    if (!startFile.empty()) platform.PostMessage(m_hWnd, kOpenStartFileMessage, 0, 0);
    return true;
}

int CViewerDialog::OnCreate(LPARAM) {
    // The default creation runs first, and the display starts only if it did not fail.
    if (Default() == -1) return -1;
    commands.StartDisplay(m_hWnd, Platform());
    return 0;
}

void CViewerDialog::OnDestroy() {
    Default();
    // The display stops after the default destruction has run.
    commands.StopDisplay();
}

// The timer id is ignored, so every timer tick presents a frame.
void CViewerDialog::OnTimer(std::uintptr_t) {
    commands.PresentFrame();
    Default();
}

void CViewerDialog::OnSysCommand(UINT id, LPARAM) {
    // The low four bits of a window-menu id belong to the platform.
    if ((id & 0xFFF0u) == static_cast<UINT>(ids::kSysAbout)) {
        OnAbout();
        return;
    }
    Default();
}

void CViewerDialog::OnPaint() {
    // Only a minimized window is painted here. It draws the app icon centred in the client area,
    // so a 36x36 client and a 32-pixel icon give x = (36-32+1)/2 = 2.
    if (!IsIconic()) {
        Default();
        return;
    }
    WindowPlatform& platform = Platform();
    PaintContext paint = platform.BeginPaint(m_hWnd);
    SendMessage(WM_ICONERASEBKGND, static_cast<WPARAM>(paint.hdc), 0);
    int cx = platform.GetSystemMetrics(SM_CXICON);
    int cy = platform.GetSystemMetrics(SM_CYICON);
    RECT client = GetClientRect();
    int x = (client.Width() - cx + 1) / 2;
    int y = (client.Height() - cy + 1) / 2;
    platform.DrawIcon(paint, x, y, appIcon);
    platform.EndPaint(m_hWnd, paint);
}

HICON CViewerDialog::OnQueryDragIcon() { return appIcon; }

// ---------------------------------------------------------------------------------------------
// The commands' window

std::optional<FileDialogResult> CViewerDialog::AskForFile(const FileDialogRequest& request) {
    // A first argument of 1 asks for an open dialog and 0 for a save dialog.
    CFileDialog dialog(Platform(), request.open ? 1 : 0, nullptr, request.initialName.c_str(),
                       request.flags, request.filter.c_str());
    dialog.initialDir = request.initialDir;
    // Any result other than IDOK, such as a cancel, yields no file.
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return FileDialogResult{dialog.GetPathName(), dialog.GetFileName()};
}

void CViewerDialog::ShowMessage(const char* text, const char* caption) {
    MessageBox(text, caption, MB_OK);
}

void CViewerDialog::ShowFields() { UpdateData(false); }

Progress& CViewerDialog::ProgressControl() { return progressBar; }

bool CViewerDialog::StartTimer(std::uintptr_t id, unsigned milliseconds) {
    return SetTimer(id, milliseconds);
}

bool CViewerDialog::StopTimer(std::uintptr_t id) { return KillTimer(id); }
