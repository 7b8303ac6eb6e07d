/*
 * Implements the window classes on top of the WindowPlatform interface. WindowProc records the
 * message being handled and passes it down the virtual OnWndMsg chain. Any message no class claims
 * goes to Default, which hands the recorded message to the platform. A dialog's DoModal creates
 * the window from its template and runs the platform's modal loop until EndDialog ends it. OK,
 * Cancel and initialisation move values through UpdateData, DoDataExchange and the DDX functions,
 * which share one CDataExchange whose failed flag stops the exchanges that follow. The CWinApp
 * constructor stores the one application pointer that AfxGetApp and AfxGetMainWnd read.
 */
#include "platform/window/cwnd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace win {

namespace {
CWinApp* g_app = nullptr;
}  // namespace

// ---------------------------------------------------------------------------------------------
// CWnd

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The outer message is saved and restored so that a message sent while another is being
    // handled leaves Default of the outer one working on the outer message.
    CurrentMessage saved = current_;
    current_ = {message, wParam, lParam};
    LRESULT result = 0;
    // The result stays 0 unless the handler that claims the message writes it.
    if (!OnWndMsg(message, wParam, lParam, &result)) result = Default();
    current_ = saved;
    return result;
}

bool CWnd::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

LRESULT CWnd::Default() {
    // Without a handle (before DoModal creates the window, or after it returns) there is nothing
    // to forward to.
    if (m_hWnd == 0) return 0;
    return Platform().DefWindowProc(m_hWnd, current_.message, current_.wParam, current_.lParam);
}

int CWnd::MessageBox(const std::string& text, const std::string& caption, UINT style) {
    return Platform().MessageBox(m_hWnd, text, caption, style);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hWnd == 0) return 0;
    return Platform().SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    // Any DDX_Text that failed to parse sets failed, and every later DDX call in the same exchange
    // then returns at once.
    return dx.failed ? 0 : 1;
}

void CWnd::DoDataExchange(CDataExchange*) {}

bool CWnd::SetTimer(std::uintptr_t id, UINT milliseconds) {
    return m_hWnd != 0 && Platform().SetTimer(m_hWnd, id, milliseconds);
}

bool CWnd::KillTimer(std::uintptr_t id) { return m_hWnd != 0 && Platform().KillTimer(m_hWnd, id); }

bool CWnd::IsIconic() { return m_hWnd != 0 && Platform().IsIconic(m_hWnd); }

RECT CWnd::GetClientRect() { return m_hWnd != 0 ? Platform().GetClientRect(m_hWnd) : RECT{}; }

POINT CWnd::ClientToScreen(POINT point) {
    return m_hWnd != 0 ? Platform().ClientToScreen(m_hWnd, point) : point;
}

// ---------------------------------------------------------------------------------------------
// CDialog

CDialog::CDialog(WindowPlatform& platform, int templateId, CWnd* parent)
    : CWnd(platform), templateId_(templateId), parent_(parent) {}

std::intptr_t CDialog::DoModal() {
    WindowPlatform& platform = Platform();
    const DialogTemplate* dialog = platform.GetResources().FindDialogTemplate(templateId_);
    if (dialog == nullptr) return -1;
    HWND owner = 0;
    if (parent_ != nullptr) {
        owner = parent_->m_hWnd;
    } else if (CWnd* main = AfxGetMainWnd(); main != nullptr && main != this) {
        owner = main->m_hWnd;
    }
    HWND window = platform.CreateDialogWindow(*dialog, owner, this);
    if (window == 0) {
        // The handle is cleared on both paths, so the m_hWnd checks in CWnd and EndDialog treat
        // the object as having no window.
        m_hWnd = 0;
        return -1;
    }
    // Returns the value that EndDialog passed to EndModalLoop.
    int result = platform.RunModalLoop(window);
    platform.DestroyWindow(window);
    m_hWnd = 0;
    return result;
}

BOOL CDialog::OnInitDialog() {
    // The controls are loaded first; if that exchange fails the dialog ends with -1 at once.
    if (!UpdateData(false)) EndDialog(-1);
    return true;
}

void CDialog::OnOK() {
    if (!UpdateData(true)) return;  // the exchange failed: the dialog stays open
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
    if (m_hWnd != 0) Platform().EndModalLoop(m_hWnd, result);
}

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The base class gets the first chance at every message.
    if (CWnd::OnWndMsg(message, wParam, lParam, result)) return true;
    switch (message) {
        case WM_INITDIALOG:
            *result = OnInitDialog();
            return true;
        case WM_COMMAND:
            // Only commands whose high word is zero are taken as OK or Cancel; any other code goes
            // on to Default.
            if (HiWord(wParam) != 0) return false;
            if (LoWord(wParam) == IDOK) {
                OnOK();
                *result = 0;
                return true;
            }
            if (LoWord(wParam) == IDCANCEL) {
                OnCancel();
                *result = 0;
                return true;
            }
            return false;
        case WM_CLOSE:
            // A dialog turns closing its window into the Cancel command.
            *result = SendMessage(WM_COMMAND, MakeWParam(IDCANCEL, 0), 0);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Data exchange

void CProgressCtrl::SendProgressMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // An unattached control drops its progress messages.
    if (dialog_ != 0) platform_->SendControlMessage(dialog_, id_, message, wParam, lParam);
}

void DDX_Control(CDataExchange* dx, int id, CProgressCtrl& control) {
    // Each control is bound once, so later exchanges such as the one in OnOK keep the first
    // binding.
    if (dx->failed || control.IsAttached()) return;
    control.Attach(dx->m_pDlgWnd->Platform(), dx->m_pDlgWnd->m_hWnd, id);
}

namespace {
void ShowText(CDataExchange* dx, int id, const std::string& text) {
    WindowPlatform& platform = dx->m_pDlgWnd->Platform();
    HWND dialog = dx->m_pDlgWnd->m_hWnd;
    // A control is written only when its text differs, so an unchanged control is left alone.
    if (platform.GetControlText(dialog, id) != text) platform.SetControlText(dialog, id, text);
}
}  // namespace

void DDX_Text(CDataExchange* dx, int id, std::int32_t& value) {
    if (dx->failed) return;
    if (!dx->m_bSaveAndValidate) {
        char text[16];
        // 16 bytes hold any int32: "-2147483648" is 11 characters plus the terminator.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
        ShowText(dx, id, text);
        return;
    }
    std::string text = dx->m_pDlgWnd->Platform().GetControlText(dx->m_pDlgWnd->m_hWnd, id);
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    char* end = nullptr;
    // errno is reset so that ERANGE reports this call only.
    errno = 0;
    long parsed = std::strtol(begin, &end, 10);
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    // Rejects empty text, trailing characters, overflow of long, and longs outside int32 range,
    // such as 3000000000; on failure the value is left unchanged.
    if (end == begin || *end != '\0' || errno == ERANGE || parsed < INT32_MIN ||
        parsed > INT32_MAX) {
        dx->m_pDlgWnd->MessageBox("Please enter an integer.", "", MB_OK);
        dx->failed = true;
        return;
    }
    value = static_cast<std::int32_t>(parsed);
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    if (dx->failed) return;
    if (!dx->m_bSaveAndValidate) {
        ShowText(dx, id, value);
        return;
    }
    // Exchanging a string never fails.
    value = dx->m_pDlgWnd->Platform().GetControlText(dx->m_pDlgWnd->m_hWnd, id);
}

// ---------------------------------------------------------------------------------------------
// File dialog

CFileDialog::CFileDialog(WindowPlatform& platform, BOOL openFileDialog, const char* defaultExt,
                         const char* fileName, std::uint32_t flags, const char* filter,
                         CWnd* parent)
    : platform_(platform), parent_(parent) {
    request_.open = openFileDialog != 0;
    // Null pointers become empty strings.
    request_.defaultExt = defaultExt != nullptr ? defaultExt : "";
    request_.initialName = fileName != nullptr ? fileName : "";
    request_.flags = flags;
    request_.filter = filter != nullptr ? filter : "";
}

std::intptr_t CFileDialog::DoModal() {
    HWND owner = 0;
    if (parent_ != nullptr) {
        owner = parent_->m_hWnd;
    } else if (CWnd* main = AfxGetMainWnd(); main != nullptr) {
        owner = main->m_hWnd;
    }
    // Copied on each call, so initialDir can be set after construction.
    request_.initialDir = initialDir;
    std::optional<FileDialogResult> chosen = platform_.FileDialog(owner, request_);
    // An empty result leaves result_ holding whatever it held before.
    if (!chosen) return IDCANCEL;
    result_ = *chosen;
    return IDOK;
}

// ---------------------------------------------------------------------------------------------
// Application object

CWinApp::CWinApp(const char*) { g_app = this; }

CWinApp::~CWinApp() {
    // Clears the pointer only if this object is the one registered; a CWinApp constructed later
    // has already replaced it.
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

int AfxWinMain(WindowPlatform& platform) {
    CWinApp* app = AfxGetApp();
    // With no CWinApp constructed the exit status is 1.
    if (app == nullptr) return 1;
    // Set before InitInstance so that Platform() works inside it.
    app->platform_ = &platform;
    // Without a message loop of its own the process ends when InitInstance returns false.
    app->InitInstance();
    // The exit status is 0 whatever InitInstance returns.
    return 0;
}

}  // namespace win
