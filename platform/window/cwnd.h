// The window classes the viewer is written with: a window that handles its messages in OnWndMsg,
// modal dialogs built from templates, data exchange, the progress control, file dialogs and the
// application object. They rest only on the WindowPlatform interface, which each window is
// given when it is constructed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window_platform.h"

namespace win {

class CDataExchange;

class CWnd : public MessageTarget {
  public:
    explicit CWnd(WindowPlatform& platform) : platform_(&platform) {}
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    ~CWnd() override = default;

    HWND m_hWnd = 0;
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The platform the window runs on.
    WindowPlatform& Platform() const { return *platform_; }

    void OnAttach(HWND window) override { m_hWnd = window; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Default processing of the message being handled.
    LRESULT Default();

    int MessageBox(const std::string& text, const std::string& caption, UINT style = MB_OK);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL UpdateData(BOOL saveAndValidate = true);
    virtual void DoDataExchange(CDataExchange* dx);

    bool SetTimer(std::uintptr_t id, UINT milliseconds);
    bool KillTimer(std::uintptr_t id);
    bool IsIconic();
    RECT GetClientRect();
    POINT ClientToScreen(POINT point);

  protected:
    // Handles a message (a switch over the messages the class names); returns false for one it
    // does not name, and the base class's handling, then the platform's default processing, take
    // it instead.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  private:
    WindowPlatform* platform_;
    struct CurrentMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    CurrentMessage current_;
};

class CDialog : public CWnd {
  public:
    CDialog(WindowPlatform& platform, int templateId, CWnd* parent = nullptr);

    // Creates the window from the template, runs it modally and returns the end result; -1 when
    // the window cannot be created.
    virtual std::intptr_t DoModal();
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);

    int TemplateId() const { return templateId_; }

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    int templateId_;
    CWnd* parent_;
};

class CDataExchange {
  public:
    CDataExchange(CWnd* window, BOOL saveAndValidate)
        : m_pDlgWnd(window), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    bool failed = false;
};

// The progress control: its messages go straight to the control, as SendMessage does.
class CProgressCtrl : public ProgressTarget {
  public:
    bool IsAttached() const { return dialog_ != 0; }
    void Attach(WindowPlatform& platform, HWND dialog, int id) {
        platform_ = &platform;
        dialog_ = dialog;
        id_ = id;
    }
    void SendProgressMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    WindowPlatform* platform_ = nullptr;
    HWND dialog_ = 0;
    int id_ = kNoControlId;
};

void DDX_Control(CDataExchange* dx, int id, CProgressCtrl& control);
// Signed integers are shown as "%d" and parsed back as decimal.
void DDX_Text(CDataExchange* dx, int id, std::int32_t& value);
void DDX_Text(CDataExchange* dx, int id, std::string& value);

class CFileDialog {
  public:
    CFileDialog(WindowPlatform& platform, BOOL openFileDialog, const char* defaultExt,
                const char* fileName, std::uint32_t flags, const char* filter,
                CWnd* parent = nullptr);
    std::intptr_t DoModal();  // IDOK or IDCANCEL
    std::string GetPathName() const { return result_.pathName; }
    std::string GetFileName() const { return result_.fileName; }

    // The folder the dialog starts in; empty leaves it to the platform.
    std::string initialDir;

  private:
    WindowPlatform& platform_;
    FileDialogRequest request_;
    CWnd* parent_;
    FileDialogResult result_;
};

class CWinApp {
  public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    virtual BOOL InitInstance() { return false; }
    CWnd* m_pMainWnd = nullptr;

    // The platform the entry routine runs the application on; set before InitInstance runs.
    WindowPlatform& Platform() const { return *platform_; }

  private:
    friend int AfxWinMain(WindowPlatform& platform);
    WindowPlatform* platform_ = nullptr;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The platform's entry routine: hands the application object the platform and runs InitInstance;
// without a message loop of its own when it returns false. Returns the process's exit status.
int AfxWinMain(WindowPlatform& platform);

}  // namespace win
