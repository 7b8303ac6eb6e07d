// The window operations the viewer needs, behind one interface. Two implementations exist: the
// real one on Qt 6 Widgets (platform/window/qt) and a scripted one for tests
// (tests/support/scripted). Everything above this layer is written against this interface only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/resources.h"
#include "platform/window/templates.h"
#include "platform/window/win_types.h"
#include "til/progress.h"

namespace ddraw {
class Screen;
}

namespace win {

// Receives the messages of one window.
class MessageTarget {
  public:
    virtual ~MessageTarget() = default;
    // The platform gives the target its window handle before the first message (WM_CREATE).
    virtual void OnAttach(HWND window) = 0;
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Shows a message box: modal, owned by `owner`, returns when it is closed.
class MessageBoxHost {
  public:
    virtual ~MessageBoxHost() = default;
    virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                           UINT style) = 0;
};

// One receiver of the two progress messages (PBM_SETRANGE32, PBM_SETPOS). The codec's and the
// writers' progress reaches a progress control through it: the range as PBM_SETRANGE32 (low 0 in
// wParam, high in lParam), each position as PBM_SETPOS (in wParam).
class ProgressTarget : public Progress {
  public:
    virtual void SendProgressMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    void SetRange(std::int64_t high) final {
        SendProgressMessage(PBM_SETRANGE32, 0, static_cast<LPARAM>(high));
    }
    void SetPosition(std::uint64_t position) final {
        SendProgressMessage(PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
};

struct FileDialogRequest {
    bool open = true;         // open dialog; false: save dialog, which accepts a new name
    std::string defaultExt;   // empty: none
    std::string initialName;  // empty: none
    std::uint32_t flags = 0;  // OFN_*
    std::string filter;       // "description|pattern|...||"
    std::string initialDir;   // empty: the platform's choice
};

struct FileDialogResult {
    std::string pathName;  // full path
    std::string fileName;  // name without folder
};

// What WM_DROPFILES carries: the full paths of the dropped files, in the order given.
struct DroppedFiles {
    std::vector<std::string> paths;
};

struct PaintContext {
    int hdc = 0;
};

class WindowPlatform : public MessageBoxHost {
  public:
    // Creates a dialog window from a template. WM_CREATE reaches the target before the controls
    // exist; then the controls are made in template order; then WM_INITDIALOG is sent and, when
    // the target returns non-zero, the focus goes to the first control with a tab stop. The window
    // is centred over its owner (over the screen without one). Returns 0 when it cannot be made.
    virtual HWND CreateDialogWindow(const DialogTemplate& dialog, HWND owner,
                                    MessageTarget* target) = 0;
    // Shows the window, disables its owner and dispatches messages until EndModalLoop; the owner
    // is enabled again before it returns. Nested loops go on dispatching the owner's timer and
    // paint messages.
    virtual int RunModalLoop(HWND window) = 0;
    virtual void EndModalLoop(HWND window, int result) = 0;
    // Sends WM_DESTROY to the target, stops the window's timers and frees the window.
    virtual void DestroyWindow(HWND window) = 0;
    // Default processing of a message the window's own handling did not take, the same on every
    // platform (window_platform.cpp): of the window-menu commands, Close sends WM_CLOSE, Minimize
    // and Restore show the window so (ShowMinimized), any other does nothing; WM_SETICON gives the
    // window its icon (SetIcon); every other message needs nothing more.
    virtual LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Shows `window` minimised (true) or restored.
    virtual void ShowMinimized(HWND window, bool minimized) = 0;
    // Gives `window` its big (ICON_BIG) or small icon; the result is WM_SETICON's.
    virtual LRESULT SetIcon(HWND window, WPARAM which, HICON icon) = 0;
    // Sends a message to a window's target at once, as SendMessage does.
    virtual LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Queues a message for the window; the running message loop delivers it (before any input
    // that waits, where the platform can tell). Dropped when the window is gone by then.
    virtual void PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // Controls of a dialog, by id.
    virtual bool HasControl(HWND dialog, int id) = 0;
    virtual std::string GetControlText(HWND dialog, int id) = 0;
    virtual void SetControlText(HWND dialog, int id, const std::string& text) = 0;
    virtual LRESULT SendControlMessage(HWND dialog, int id, UINT message, WPARAM wParam,
                                       LPARAM lParam) = 0;
    virtual int GetFocusControl(HWND dialog) = 0;  // kNoControlId when no control has the focus

    // Common dialogs: nullopt when cancelled.
    virtual std::optional<FileDialogResult> FileDialog(HWND owner,
                                                       const FileDialogRequest& request) = 0;

    // Timers: each expiry arrives as WM_TIMER with the timer's id; they end with the window.
    virtual bool SetTimer(HWND window, std::uintptr_t id, UINT milliseconds) = 0;
    virtual bool KillTimer(HWND window, std::uintptr_t id) = 0;

    // The window menu: false when the platform gives the window none.
    virtual bool HasSystemMenu(HWND window) = 0;
    virtual void AppendSystemMenu(HWND window, UINT flags, UINT id, const std::string& text) = 0;

    // Geometry and state.
    virtual bool IsIconic(HWND window) = 0;
    virtual RECT GetClientRect(HWND window) = 0;
    virtual POINT ClientToScreen(HWND window, POINT point) = 0;
    virtual int GetSystemMetrics(int index) = 0;

    // From now on files dropped on the window reach it as WM_DROPFILES (false: refused again).
    virtual void DragAcceptFiles(HWND window, bool accept) = 0;

    // A tooltip at client point `at` of the window showing `text`; an empty text hides it.
    virtual void ShowToolTip(HWND window, POINT at, const std::string& text) = 0;

    // Painting of a minimised window.
    virtual PaintContext BeginPaint(HWND window) = 0;
    virtual void EndPaint(HWND window, const PaintContext& paint) = 0;
    virtual void DrawIcon(const PaintContext& paint, int x, int y, HICON icon) = 0;

    // The screen that the display layer's primary surface draws on.
    virtual ddraw::Screen* GetScreen() = 0;

    // The application's resources, given to the platform at construction.
    virtual const Resources& GetResources() = 0;
};

}  // namespace win
