#include "ui/viewer_dialog.h"

#include "ui/about_dialog.h"
#include "ui/resource_ids.h"

using namespace win;

namespace {
HICON LoadAppIcon(WindowPlatform& platform, int id) {
    return platform.GetResources().FindIcon(id) != nullptr ? id : 0;
}
}  // namespace

CViewerDialog::CViewerDialog(WindowPlatform& platform, CWnd* parent)
    : CDialog(platform, ids::kViewerDialog, parent),
      appIcon(LoadAppIcon(platform, ids::kAppIcon)) {}

CViewerDialog::~CViewerDialog() { ReleaseImageSurface(display); }

const std::vector<MessageEntry<CViewerDialog>>& CViewerDialog::MessageTable() {
    using D = CViewerDialog;
    static const std::vector<MessageEntry<D>> table = {
        {WM_SYSCOMMAND, 0, "OnSysCommand",
         [](D& d, WPARAM w, LPARAM l) -> LRESULT {
             d.OnSysCommand(static_cast<UINT>(w), l);
             return 0;
         }},
        {WM_PAINT, 0, "OnPaint",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnPaint();
             return 0;
         }},
        {WM_QUERYDRAGICON, 0, "OnQueryDragIcon",
         [](D& d, WPARAM, LPARAM) -> LRESULT { return d.OnQueryDragIcon(); }},
        {WM_COMMAND, ids::kFileOpen, "OnFileOpen",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnFileOpen();
             return 0;
         }},
        {WM_CREATE, 0, "OnCreate", [](D& d, WPARAM, LPARAM l) -> LRESULT { return d.OnCreate(l); }},
        {WM_DESTROY, 0, "OnDestroy",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnDestroy();
             return 0;
         }},
        {WM_TIMER, 0, "OnTimer",
         [](D& d, WPARAM w, LPARAM) -> LRESULT {
             d.OnTimer(w);
             return 0;
         }},
        {WM_COMMAND, ids::kAbout, "OnAbout",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnAbout();
             return 0;
         }},
        {WM_COMMAND, ids::kFileSave, "OnFileSave",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnFileSave();
             return 0;
         }},
        {WM_COMMAND, ids::kInfo, "OnInfo",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnInfo();
             return 0;
         }},
        {WM_COMMAND, ids::kSetPall, "OnSetPall",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnSetPall();
             return 0;
         }},
        {WM_COMMAND, ids::kAlignLeftButton, "OnAlignLeft",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnAlignLeft();
             return 0;
         }},
        {WM_COMMAND, ids::kAlignOffsetButton, "OnAlignOffset",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnAlignOffset();
             return 0;
         }},
        {WM_COMMAND, ids::kAlignRightButton, "OnAlignRight",
         [](D& d, WPARAM, LPARAM) -> LRESULT {
             d.OnAlignRight();
             return 0;
         }},
    };
    return table;
}

bool CViewerDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (DispatchMessageTable(MessageTable(), *this, message, wParam, lParam, result)) return true;
    if (OnInputMessage(message, wParam, lParam, result)) return true;
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

void CViewerDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, ids::kProgressBar, progressBar);
    DDX_Text(dx, ids::kTypeEdit, shownType);
    DDX_Text(dx, ids::kImgXEdit, shownImgX);
    DDX_Text(dx, ids::kImgYEdit, shownImgY);
    DDX_Text(dx, ids::kFileNameEdit, shownFileName);
    DDX_Text(dx, ids::kPaletteNameEdit, shownPaletteName);
}

BOOL CViewerDialog::OnInitDialog() {
    CDialog::OnInitDialog();

    WindowPlatform& platform = Platform();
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
    return TRUE;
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
