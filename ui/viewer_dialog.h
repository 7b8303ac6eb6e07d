// The main window: a modal dialog on template 102 that carries the menu bar, the picture view, the
// strip of read-only fields, the progress bar and the three alignment buttons. It turns the
// messages it receives into calls of the viewer's commands (viewer/viewer_commands.h), which hold
// the picture, the display and the fields it shows; it is their window (ViewerWindow): their file
// dialogs, message boxes, fields, progress control and timers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window/cwnd.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_window.h"

class CViewerDialog : public win::CDialog, private ViewerWindow {
  public:
    // Posted to itself when the window runs with a start-up file.
    static constexpr win::UINT kOpenStartFileMessage = win::WM_APP + 1;

    explicit CViewerDialog(win::WindowPlatform& platform, win::CWnd* parent = nullptr);

    // The commands, with the viewer's one image state, its display state and the fields that the
    // data exchange binds to the controls.
    ViewerCommands commands;

    // Bound to the progress control by the data exchange.
    win::CProgressCtrl progressBar;
    win::HICON appIcon = 0;
    // A file to open once the window runs (the command line's FILE); empty for none.
    std::string startFile;

    void DoDataExchange(win::CDataExchange* dx) override;
    win::BOOL OnInitDialog() override;

    // The handlers, one a message (OnWndMsg dispatches them).
    void OnSysCommand(win::UINT id, win::LPARAM position);
    void OnPaint();
    win::HICON OnQueryDragIcon();
    int OnCreate(win::LPARAM createStruct);
    void OnDestroy();
    void OnTimer(std::uintptr_t timerId);
    void OnAbout();  // ui/about_dialog.cpp
    // Inputs beyond the menu and the buttons (ui/viewer_inputs.cpp): each returns whether it took
    // the message.
    bool OnKeyDown(win::WPARAM key);     // PageDown, PageUp, Home, End: the folder's files
    bool OnChar(win::WPARAM character);  // "]" and "[": the palette files
    void OnMouseMove(int x, int y);      // the pixel under the pointer, as a tooltip
    void OnMouseLeave();
    void OnDropFiles(const win::DroppedFiles& files);
    void OnOpenStartFile();

  protected:
    // The one dispatch of the window's messages: a switch over the message, and for WM_COMMAND
    // over the command id; what it does not name goes to the dialog's own handling.
    bool OnWndMsg(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                  win::LRESULT* result) override;

  private:
    // A menu item's or a button's command; false for an id the window does not name.
    bool OnCommand(win::UINT id);

    // ViewerWindow
    std::optional<win::FileDialogResult> AskForFile(const win::FileDialogRequest& request) override;
    void ShowMessage(const char* text, const char* caption) override;
    void ShowFields() override;
    Progress& ProgressControl() override;
    bool StartTimer(std::uintptr_t id, unsigned milliseconds) override;
    bool StopTimer(std::uintptr_t id) override;

    // Shows the tooltip for the pointer's last place again, after the picture under it changed.
    void RefreshToolTip();
    std::string shownToolTip_;
    bool pointerInClient_ = false;
    win::POINT pointer_;
};
