// The real window platform, on Qt 6 Widgets. Each dialog window is a top-level widget with an
// optional menu bar and a client area below it; the controls are children of the client area,
// placed from the template in dialog units. The platform is also the screen that the display
// layer's primary surface draws on: pixels that land in a window's client area are kept in that
// window's picture and painted from there.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/ddraw/screen.h"
#include "platform/window/window_platform.h"

class QWidget;

namespace win {

class QtDialogWindow;

// The user's choices that the program's main() tells the real platform; main() reads them from
// its environment once, the platform reads no environment of its own.
struct QtChoices {
    // Qt's own file dialog instead of the platform theme's (QUORVEX_FILE_DIALOG=qt).
    bool qtFileDialog = false;
};

class QtPlatform : public WindowPlatform, public ddraw::Screen {
  public:
    // A QApplication must exist for the platform's whole life.
    // `resources` is the application's table of templates, menus, strings and icons.
    explicit QtPlatform(const Resources& resources, QtChoices choices = {});
    ~QtPlatform() override;
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    // ---- WindowPlatform
    HWND CreateDialogWindow(const DialogTemplate& dialog, HWND owner,
                            MessageTarget* target) override;
    int RunModalLoop(HWND window) override;
    void EndModalLoop(HWND window, int result) override;
    void DestroyWindow(HWND window) override;
    void ShowMinimized(HWND window, bool minimized) override;
    LRESULT SetIcon(HWND window, WPARAM which, HICON icon) override;
    LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool HasControl(HWND dialog, int id) override;
    std::string GetControlText(HWND dialog, int id) override;
    void SetControlText(HWND dialog, int id, const std::string& text) override;
    LRESULT SendControlMessage(HWND dialog, int id, UINT message, WPARAM wParam,
                               LPARAM lParam) override;
    int GetFocusControl(HWND dialog) override;
    int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                   UINT style) override;
    std::optional<FileDialogResult> FileDialog(HWND owner,
                                               const FileDialogRequest& request) override;
    bool SetTimer(HWND window, std::uintptr_t id, UINT milliseconds) override;
    bool KillTimer(HWND window, std::uintptr_t id) override;
    bool HasSystemMenu(HWND window) override;
    void AppendSystemMenu(HWND window, UINT flags, UINT id, const std::string& text) override;
    bool IsIconic(HWND window) override;
    RECT GetClientRect(HWND window) override;
    POINT ClientToScreen(HWND window, POINT point) override;
    int GetSystemMetrics(int index) override;
    void DragAcceptFiles(HWND window, bool accept) override;
    void ShowToolTip(HWND window, POINT at, const std::string& text) override;
    PaintContext BeginPaint(HWND window) override;
    void EndPaint(HWND window, const PaintContext& paint) override;
    void DrawIcon(const PaintContext& paint, int x, int y, HICON icon) override;
    ddraw::Screen* GetScreen() override { return this; }
    const Resources& GetResources() override { return resources_; }

    // ---- ddraw::Screen
    RECT Bounds() override;
    RECT ClientRectOnScreen(HWND window) override;
    void ShowPixels(HWND window, const RECT& area, const std::uint32_t* pixels,
                    int stride) override;

    // ---- For the window objects and for tests.
    // The window behind a handle, or nullptr.
    QtDialogWindow* Window(HWND window) const;
    // The top-level widget of a window, or nullptr.
    QWidget* Widget(HWND window) const;
    // Called by a window object when it goes away.
    void Forget(HWND window);

  private:
    const Resources& resources_;
    QtChoices choices_;
    std::map<HWND, QtDialogWindow*> windows_;
    HWND nextHandle_ = 1;
};

}  // namespace win
