// A window platform for tests. It keeps windows, controls, timers and the client pixels in memory,
// answers file dialogs from a queue, records every message box, progress message, timer and edit
// text in one ordered log, and runs modal loops from a queue of scripted events.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ddraw/screen.h"
#include "platform/window/window_platform.h"

namespace win {

enum class Key { Escape, Enter, Tab, AltF4, PageUp, PageDown, Home, End };

class ScriptedPlatform : public WindowPlatform, public ddraw::Screen {
  public:
    // The windows made on it are given it at construction (CViewerDialog(platform));
    // `resources` is the application's table of templates, strings and icons.
    explicit ScriptedPlatform(const Resources& resources);
    ~ScriptedPlatform() override = default;

    // ---- What happened, in order. Each entry is one line, for example:
    //   "create 102"                        a dialog window was created from template 102
    //   "destroy 102"
    //   "text 1000 knight.til"              an edit's text was replaced (only when it changed)
    //   "msgbox Open file Error!|Can`t open til file!"   caption|text
    //   "filedialog open Quorvex til files (*.til)|*.til|All files(*.*)|*.*||"
    //   "filedialog save TGA (*.TGA)|*.TGA|All files(*.*)|*.*|| name=knight.tga"
    //   "progress range 0 5"                PBM_SETRANGE32 (low, high)
    //   "progress pos 3"                    PBM_SETPOS
    //   "settimer 1 100", "killtimer 1"
    //   "sysmenu append 16 &About Quorvex...", "sysmenu separator"
    //   "seticon 1 128"                     WM_SETICON big/small with icon id
    //   "drawicon x y 128"
    //   "tooltip 25 40 x 15, y 30: index 7 (r 1, g 2, b 3)"   shown at client point (25, 40)
    //   "tooltip hide"                      hidden (only when one was shown)
    std::vector<std::string> log;
    void ClearLog() { log.clear(); }
    // Entries of `log` that start with `prefix`.
    std::vector<std::string> LogWith(const std::string& prefix) const;

    struct MessageBoxRecord {
        HWND owner;
        std::string text;
        std::string caption;
        UINT style;
    };
    std::vector<MessageBoxRecord> messageBoxes;
    // Runs while a message box is up (a nested modal loop: ticks may be delivered from here).
    std::function<void(const MessageBoxRecord&)> onMessageBox;

    // ---- File dialogs: answered in order from the queue; an empty queue answers "cancelled".
    // An answer is a full path; the file name is its last component.
    void QueueFileDialogAnswer(std::optional<std::string> path);
    std::vector<FileDialogRequest> fileDialogs;  // every request, in order

    // ---- Events for modal loops. RunModalLoop takes events from the front of the queue and
    // dispatches them until the loop is ended; when the queue runs dry the loop ends with
    // kQueueDry. Nested loops (About box) take from the same queue.
    static constexpr int kQueueDry = -100;
    void PostCommand(int id);                       // WM_COMMAND id (menu item or button click)
    void PostSysCommand(UINT id);                   // WM_SYSCOMMAND id
    void PostTimer(std::uintptr_t id);              // WM_TIMER, delivered only while the timer runs
    void PostKey(Key key);                          // to the window of the innermost loop
    void PostChar(char character);                  // a typed character, likewise
    void PostMouseMove(int x, int y);               // the pointer at client point (x, y), likewise
    void PostMouseLeave();                          // the pointer left the client area, likewise
    void PostDrop(std::vector<std::string> paths);  // dropped on that window, if it takes files
    void PostClose();                               // the close box of the innermost loop's window
    void Post(std::function<void()> action);        // runs inside the loop (assertions, etc.)

    // ---- Direct driving, outside any modal loop.
    // Dispatches one key to `window` as the dialog keyboard handling does.
    void PressKey(HWND window, Key key);
    // Runs the queued events as if a loop on `window` were running, until it is ended or dry.
    int Pump(HWND window);

    // ---- State for assertions.
    struct ControlState {
        int id = kNoControlId;
        ControlKind kind = ControlKind::Text;
        std::string text;
        RECT rect;  // pixels, client coordinates
        bool readOnly = false;
        bool tabStop = false;
        int progressLow = 0, progressHigh = 100, progressPos = 0;
    };
    struct WindowState {
        HWND handle = 0;
        int templateId = 0;
        HWND owner = 0;
        MessageTarget* target = nullptr;
        std::vector<ControlState> controls;  // creation order
        int focus = kNoControlId;
        bool enabled = true;
        bool visible = false;
        bool iconic = false;
        bool modalRunning = false;
        bool modalEnded = false;
        int modalResult = 0;
        RECT client;                              // client rectangle, pixels (left/top 0)
        POINT screenOrigin;                       // screen position of client point (0, 0)
        std::vector<std::uint32_t> clientPixels;  // client width x height, 0x00RRGGBB
        std::map<std::uintptr_t, UINT> timers;    // id -> period
        std::vector<std::string> systemMenu;      // platform items, then appended ones
        HICON bigIcon = 0, smallIcon = 0;
        bool acceptsFiles = false;
        std::string toolTip;  // the tooltip shown now, empty when none
        POINT toolTipAt;
    };
    WindowState* Window(HWND window);
    // The most recently created window made from `templateId`, or nullptr.
    WindowState* WindowByTemplate(int templateId);
    const ControlState* Control(HWND window, int id);
    std::uint32_t ClientPixel(HWND window, int x, int y);
    void SetIconic(HWND window, bool iconic);
    // Another window covered the client area and took what it showed: every client pixel becomes
    // `value` and the window reports the damage to the display.
    void CoverClientArea(HWND window, std::uint32_t value);
    // How many times the window's client pixels actually changed (a repaint would be needed).
    int ClientRepaints(HWND window);

    // Dialog base units used to map templates to pixels.
    DialogBaseUnits baseUnits{6, 14};
    RECT screenBounds{0, 0, 1280, 1024};
    // When false the platform gives windows no window menu (as the Qt platform does).
    bool provideSystemMenu = true;

    // ---- WindowPlatform
    HWND CreateDialogWindow(const DialogTemplate& dialog, HWND owner,
                            MessageTarget* target) override;
    int RunModalLoop(HWND window) override;
    void EndModalLoop(HWND window, int result) override;
    void DestroyWindow(HWND window) override;
    LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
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
    // The platform itself, or the screen a test shows it through (displayScreen).
    ddraw::Screen* GetScreen() override { return displayScreen != nullptr ? displayScreen : this; }
    const Resources& GetResources() override { return resources_; }

    // The screen the viewer's display is made on instead of the platform itself: a test's probe
    // that shows on the platform (ddraw_test::FaultProbe). None: the platform.
    ddraw::Screen* displayScreen = nullptr;

    // ---- ddraw::Screen
    RECT Bounds() override { return screenBounds; }
    RECT ClientRectOnScreen(HWND window) override;
    void ShowPixels(HWND window, const RECT& area, const std::uint32_t* pixels,
                    int stride) override;
    std::uint64_t ClientDamage(HWND window) override;

  private:
    struct Event {
        enum Kind { Command, SysCommand, Timer, KeyPress, Close, Action, Char, Mouse, Leave, Drop };
        Kind kind = Action;
        std::uintptr_t value = 0;
        Key key = Key::Escape;
        std::function<void()> action;
        LPARAM point = 0;
        std::vector<std::string> paths;
        static Event Of(Kind kind, std::uintptr_t value = 0, Key key = Key::Escape) {
            Event event;
            event.kind = kind;
            event.value = value;
            event.key = key;
            return event;
        }
    };
    struct PostedMessage {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    void Dispatch(HWND loopWindow, Event& event);
    int RunLoop(HWND window);

    const Resources& resources_;
    std::map<HWND, std::unique_ptr<WindowState>> windows_;
    std::vector<HWND> modalStack_;
    std::deque<Event> events_;
    std::deque<PostedMessage> posted_;
    std::deque<std::optional<std::string>> fileAnswers_;
    std::map<HWND, int> repaints_;
    std::map<HWND, std::uint64_t> damage_;
    HWND nextHandle_ = 1;
};

}  // namespace win
