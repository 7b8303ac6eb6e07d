/*
 * A scripted window platform: windows, controls, timers and message boxes are records in memory,
 * and each call a desktop would carry out is written to `log` as a line of text. Tests queue input
 * with the Post methods and dialog answers with QueueFileDialogAnswer. RunModalLoop or Pump then
 * sends posted messages first, then queued events, to each window's MessageTarget, and returns
 * kQueueDry once nothing is left. Each window keeps a client pixel buffer that ShowPixels fills
 * from screen coordinates. Lookups of a destroyed window return null, so most calls on it do
 * nothing.
 */
#include "support/scripted/scripted_platform.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

// The overlap of two rectangles. No overlap gives the all-zero RECT: {0,0,5,5} and {5,0,9,5} share
// no column, so the result is empty.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return RECT{};
    return r;
}

// The part after the last '/', or the whole path when there is none: "a/b.til" gives "b.til".
std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsButton(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton;
}

}  // namespace

ScriptedPlatform::ScriptedPlatform(const Resources& resources) : resources_(resources) {}

// A line shorter than the prefix compares unequal and is left out.
std::vector<std::string> ScriptedPlatform::LogWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : log) {
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    }
    return out;
}

// Answers are used in order, one per FileDialog call; a nullopt answer makes that dialog return
// nothing.
void ScriptedPlatform::QueueFileDialogAnswer(std::optional<std::string> path) {
    fileAnswers_.push_back(std::move(path));
}

// Events only wait in events_ here; nothing reaches a window until a loop runs.
void ScriptedPlatform::PostCommand(int id) {
    events_.push_back(Event::Of(Event::Command, static_cast<std::uintptr_t>(id)));
}
void ScriptedPlatform::PostSysCommand(UINT id) {
    events_.push_back(Event::Of(Event::SysCommand, id));
}
void ScriptedPlatform::PostTimer(std::uintptr_t id) {
    events_.push_back(Event::Of(Event::Timer, id));
}
void ScriptedPlatform::PostKey(Key key) { events_.push_back(Event::Of(Event::KeyPress, 0, key)); }
// The character goes through unsigned char so bytes above 127 are not sign-extended into huge
// values.
void ScriptedPlatform::PostChar(char character) {
    events_.push_back(Event::Of(Event::Char, static_cast<unsigned char>(character)));
}
void ScriptedPlatform::PostMouseMove(int x, int y) {
    Event event = Event::Of(Event::Mouse);
    // MakeLParam packs the two coordinates the way WM_MOUSEMOVE's lParam carries them.
    event.point = MakeLParam(x, y);
    events_.push_back(std::move(event));
}
void ScriptedPlatform::PostMouseLeave() { events_.push_back(Event::Of(Event::Leave, 0)); }
void ScriptedPlatform::PostDrop(std::vector<std::string> paths) {
    Event event = Event::Of(Event::Drop);
    event.paths = std::move(paths);
    events_.push_back(std::move(event));
}
void ScriptedPlatform::PostClose() { events_.push_back(Event::Of(Event::Close, 0)); }
// Runs test code inside the loop, in its turn among the other events.
void ScriptedPlatform::Post(std::function<void()> action) {
    Event event = Event::Of(Event::Action);
    event.action = std::move(action);
    events_.push_back(std::move(event));
}

ScriptedPlatform::WindowState* ScriptedPlatform::Window(HWND window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.get();
}

// Keeps the last match found; null when no window uses the template.
ScriptedPlatform::WindowState* ScriptedPlatform::WindowByTemplate(int templateId) {
    WindowState* found = nullptr;
    for (auto& [handle, state] : windows_) {
        if (state->templateId == templateId) found = state.get();
    }
    return found;
}

// A linear search by id; the first control with that id wins.
const ScriptedPlatform::ControlState* ScriptedPlatform::Control(HWND window, int id) {
    WindowState* w = Window(window);
    if (w == nullptr) return nullptr;
    for (const ControlState& c : w->controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

// Pixels are row-major with the client width as stride: (x 3, y 2) in a 10-wide client is element
// 23. Outside the client, or for an unknown window, it reads 0.
std::uint32_t ScriptedPlatform::ClientPixel(HWND window, int x, int y) {
    WindowState* w = Window(window);
    if (w == nullptr || x < 0 || y < 0 || x >= w->client.right || y >= w->client.bottom) return 0;
    return w->clientPixels[static_cast<std::size_t>(y) * w->client.right + x];
}

void ScriptedPlatform::SetIconic(HWND window, bool iconic) {
    if (WindowState* w = Window(window)) w->iconic = iconic;
}

// Counts one damage for the window, which ClientDamage reports.
void ScriptedPlatform::CoverClientArea(HWND window, std::uint32_t value) {
    WindowState* w = Window(window);
    if (w == nullptr) return;
    std::fill(w->clientPixels.begin(), w->clientPixels.end(), value);
    ++damage_[window];
}

std::uint64_t ScriptedPlatform::ClientDamage(HWND window) {
    auto it = damage_.find(window);
    return it == damage_.end() ? 0 : it->second;
}

int ScriptedPlatform::ClientRepaints(HWND window) {
    auto it = repaints_.find(window);
    return it == repaints_.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------------
// Windows and loops

HWND ScriptedPlatform::CreateDialogWindow(const DialogTemplate& dialog, HWND owner,
                                          MessageTarget* target) {
    // Handles come from a counter that only grows, so a handle is never given out twice.
    HWND handle = nextHandle_++;
    auto state = std::make_unique<WindowState>();
    WindowState& w = *state;
    w.handle = handle;
    w.templateId = dialog.id;
    w.owner = owner;
    w.target = target;
    // The template's size is in dialog units; MapDialogUnits turns it into pixels with baseUnits.
    RECT size = MapDialogUnits(baseUnits, 0, 0, dialog.width, dialog.height);
    w.client = RECT{0, 0, size.right, size.bottom};
    w.clientPixels.assign(static_cast<std::size_t>(size.right) * size.bottom, 0);
    // Centred over the owner, or over the screen without one.
    RECT around = screenBounds;
    if (WindowState* o = Window(owner)) {
        around = RECT{o->screenOrigin.x, o->screenOrigin.y, o->screenOrigin.x + o->client.right,
                      o->screenOrigin.y + o->client.bottom};
        // A minimised owner's rectangle is not used; the dialog centres on the screen instead.
        if (o->iconic) around = screenBounds;
    }
    // Integer halves: a 100-wide dialog on a 1024-wide screen starting at 0 lands at x 462.
    w.screenOrigin = POINT{around.left + (around.Width() - size.right) / 2,
                           around.top + (around.Height() - size.bottom) / 2};
    // The menu is given only when both the platform and the template ask for it.
    if (provideSystemMenu && dialog.systemMenu) {
        w.systemMenu = {"Restore", "Move", "Size", "Minimize", "Maximize", "Close"};
    }
    // The window is registered before OnAttach and WM_CREATE, so the target can already call back
    // into the platform with its handle.
    windows_[handle] = std::move(state);
    log.push_back("create " + std::to_string(dialog.id));

    target->OnAttach(handle);
    // A WM_CREATE result of -1 aborts creation: the window is dropped and handle 0 returned before
    // any control exists.
    if (target->WindowProc(WM_CREATE, 0, 0) == -1) {
        windows_.erase(handle);
        return 0;
    }
    // Controls exist only from after WM_CREATE, so WM_INITDIALOG can reach them.
    for (const ControlTemplate& t : dialog.controls) {
        ControlState c;
        c.id = t.id;
        c.kind = t.kind;
        c.text = t.text;
        c.rect = MapDialogUnits(baseUnits, t.x, t.y, t.width, t.height);
        c.readOnly = t.readOnly;
        c.tabStop = t.tabStop;
        Window(handle)->controls.push_back(c);
    }
    // A non-zero WM_INITDIALOG result gives focus to the first tab-stop control in template order;
    // zero leaves the focus as it was.
    if (target->WindowProc(WM_INITDIALOG, 0, 0) != 0) {
        WindowState* created = Window(handle);
        for (const ControlState& c : created->controls) {
            if (c.tabStop) {
                created->focus = c.id;
                break;
            }
        }
    }
    // Looked up again because the handlers may have destroyed the window; visibility comes from
    // the template.
    if (WindowState* created = Window(handle)) created->visible = dialog.visible;
    return handle;
}

// Shows the window and disables its owner for as long as the loop runs; both are looked up again
// afterwards because handlers may have destroyed them.
int ScriptedPlatform::RunModalLoop(HWND window) {
    WindowState* w = Window(window);
    if (w == nullptr) return -1;
    w->visible = true;
    w->modalRunning = true;
    w->modalEnded = false;
    WindowState* owner = Window(w->owner);
    if (owner != nullptr) owner->enabled = false;
    // modalStack_ holds the loops now running, innermost last.
    modalStack_.push_back(window);
    int result = RunLoop(window);
    modalStack_.pop_back();
    if (WindowState* o = Window(w->owner)) o->enabled = true;
    if (WindowState* again = Window(window)) again->modalRunning = false;
    return result;
}

// The same loop without the modal bookkeeping: no change to visibility and the owner stays
// enabled.
int ScriptedPlatform::Pump(HWND window) {
    modalStack_.push_back(window);
    int result = RunLoop(window);
    modalStack_.pop_back();
    return result;
}

// Each turn finds the window again, so destroying it inside a handler ends the loop with -1. Order
// per turn: an ended modal state, then posted messages, then queued events; with both queues empty
// it returns kQueueDry and can be run again later.
int ScriptedPlatform::RunLoop(HWND window) {
    for (;;) {
        WindowState* w = Window(window);
        if (w == nullptr) return -1;
        if (w->modalEnded) {
            // The flag is cleared so the next loop on this window does not end at once.
            w->modalEnded = false;
            return w->modalResult;
        }
        if (!posted_.empty()) {
            // Posted messages go before the input that waits, as they do on the desktop.
            PostedMessage posted = posted_.front();
            // Popped before sending, so a nested loop run from the handler does not send it a
            // second time.
            posted_.pop_front();
            SendMessage(posted.window, posted.message, posted.wParam, posted.lParam);
            continue;
        }
        if (events_.empty()) return kQueueDry;
        // Moved out and popped before dispatch for the same reason: a handler may run a nested
        // loop that consumes the queue.
        Event event = std::move(events_.front());
        events_.pop_front();
        Dispatch(window, event);
    }
}

// Only marks the window; its loop returns `result` at the next turn, after the current handler has
// finished.
void ScriptedPlatform::EndModalLoop(HWND window, int result) {
    if (WindowState* w = Window(window)) {
        w->modalEnded = true;
        w->modalResult = result;
    }
}

// Commands, keys, characters, mouse and close events go to the window whose loop is running.
void ScriptedPlatform::Dispatch(HWND loopWindow, Event& event) {
    switch (event.kind) {
        case Event::Command:
            // The command id goes in the low word of wParam, with 0 in the high word.
            SendMessage(loopWindow, WM_COMMAND, MakeWParam(static_cast<unsigned>(event.value), 0),
                        0);
            break;
        case Event::SysCommand:
            SendMessage(loopWindow, WM_SYSCOMMAND, event.value, 0);
            break;
        case Event::Timer:
            // Timers belong to their window; every loop of the thread dispatches them.
            for (auto& [handle, state] : windows_) {
                // The first window holding the id gets it; a timer id no window holds is dropped.
                if (state->timers.count(event.value) != 0) {
                    SendMessage(handle, WM_TIMER, event.value, 0);
                    break;
                }
            }
            break;
        case Event::KeyPress:
            PressKey(loopWindow, event.key);
            break;
        case Event::Close:
            // Close arrives as SC_CLOSE, as Alt+F4 does.
            SendMessage(loopWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case Event::Action:
            if (event.action) event.action();
            break;
        case Event::Char:
            SendMessage(loopWindow, WM_CHAR, event.value, 0);
            break;
        case Event::Mouse:
            SendMessage(loopWindow, WM_MOUSEMOVE, 0, event.point);
            break;
        case Event::Leave:
            SendMessage(loopWindow, WM_MOUSELEAVE, 0, 0);
            break;
        case Event::Drop: {
            WindowState* w = Window(loopWindow);
            // A drop on a window that has not turned on DragAcceptFiles is discarded.
            if (w == nullptr || !w->acceptsFiles) break;
            // lParam points at a local, so it is valid only during this SendMessage call.
            DroppedFiles files{event.paths};
            SendMessage(loopWindow, WM_DROPFILES, 0, reinterpret_cast<LPARAM>(&files));
            break;
        }
    }
}

// Only queued; RunLoop sends it before the next event.
void ScriptedPlatform::PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    posted_.push_back({window, message, wParam, lParam});
}

void ScriptedPlatform::DragAcceptFiles(HWND window, bool accept) {
    if (WindowState* w = Window(window)) w->acceptsFiles = accept;
}

void ScriptedPlatform::ShowToolTip(HWND window, POINT at, const std::string& text) {
    WindowState* w = Window(window);
    if (w == nullptr) return;
    // An empty text hides the tooltip; "tooltip hide" is logged only when one was showing, so
    // repeated hides log once.
    if (text.empty()) {
        if (!w->toolTip.empty()) log.emplace_back("tooltip hide");
        w->toolTip.clear();
        return;
    }
    w->toolTip = text;
    w->toolTipAt = at;
    log.push_back("tooltip " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + text);
}

// Maps each key onto what a dialog would receive: Escape as IDCANCEL, Alt+F4 as SC_CLOSE, the
// paging keys as WM_KEYDOWN with their virtual keys.
void ScriptedPlatform::PressKey(HWND window, Key key) {
    WindowState* w = Window(window);
    if (w == nullptr) return;
    switch (key) {
        case Key::Escape:
            SendMessage(window, WM_COMMAND, MakeWParam(IDCANCEL, 0), 0);
            return;
        case Key::AltF4:
            SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        case Key::Tab: {
            std::vector<int> stops;
            for (const ControlState& c : w->controls) {
                if (c.tabStop) stops.push_back(c.id);
            }
            if (stops.empty()) return;
            auto it = std::find(stops.begin(), stops.end(), w->focus);
            // Focus moves to the next tab stop in control order and wraps; focus on a control that
            // is no stop goes to the first. With stops 3, 5, 8 and focus 8 it becomes 3.
            w->focus = (it == stops.end() || it + 1 == stops.end()) ? stops.front() : *(it + 1);
            return;
        }
        case Key::Enter: {
            // Enter on a push button presses it; elsewhere it is the default button, or OK.
            int command = IDOK;
            const ControlState* focused = Control(window, w->focus);
            if (focused != nullptr && IsButton(focused->kind)) {
                command = focused->id;
            } else {
                for (const ControlState& c : w->controls) {
                    if (c.kind == ControlKind::DefPushButton) command = c.id;
                }
            }
            SendMessage(window, WM_COMMAND, MakeWParam(static_cast<unsigned>(command), 0), 0);
            return;
        }
        case Key::PageUp:
            SendMessage(window, WM_KEYDOWN, VK_PRIOR, 0);
            return;
        case Key::PageDown:
            SendMessage(window, WM_KEYDOWN, VK_NEXT, 0);
            return;
        case Key::Home:
            SendMessage(window, WM_KEYDOWN, VK_HOME, 0);
            return;
        case Key::End:
            SendMessage(window, WM_KEYDOWN, VK_END, 0);
            return;
    }
}

// WM_DESTROY reaches the target while the window still exists; its repaint and damage counts are
// then dropped with it.
void ScriptedPlatform::DestroyWindow(HWND window) {
    WindowState* w = Window(window);
    if (w == nullptr) return;
    MessageTarget* target = w->target;
    int templateId = w->templateId;
    target->WindowProc(WM_DESTROY, 0, 0);
    log.push_back("destroy " + std::to_string(templateId));
    windows_.erase(window);
    repaints_.erase(window);
    damage_.erase(window);
}

// What reaches the default handling is written down; the handling itself is every platform's
// (WindowPlatform::DefWindowProc), but for a bare WM_CLOSE, which destroys the window here so that
// a test's window that nobody closes still goes away.
LRESULT ScriptedPlatform::DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Window(window) == nullptr) return 0;
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits of a system command's wParam are masked off before comparing.
            // Close, minimise and restore pass on quietly; any other command is logged.
            switch (static_cast<UINT>(wParam) & 0xFFF0u) {
                case SC_CLOSE:
                case SC_MINIMIZE:
                case SC_RESTORE:
                    break;
                default:
                    log.push_back("syscommand default " + std::to_string(wParam));
                    break;
            }
            break;
        case WM_PAINT:
            log.emplace_back("paint default");
            return 0;
        case WM_ICONERASEBKGND:
            log.emplace_back("iconerasebkgnd");
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        default:
            break;
    }
    // Everything else, the system commands included, goes on to the shared default handling.
    return WindowPlatform::DefWindowProc(window, message, wParam, lParam);
}

void ScriptedPlatform::ShowMinimized(HWND window, bool minimized) {
    if (WindowState* w = Window(window)) w->iconic = minimized;
}

// ICON_BIG sets the big icon; any other value sets the small one.
LRESULT ScriptedPlatform::SetIcon(HWND window, WPARAM which, HICON icon) {
    WindowState* w = Window(window);
    if (w == nullptr) return 0;
    if (which == ICON_BIG) {
        w->bigIcon = icon;
    } else {
        w->smallIcon = icon;
    }
    log.push_back("seticon " + std::to_string(which) + " " + std::to_string(icon));
    return 0;
}

// Synchronous: the target's WindowProc runs at once. An unknown window, or one without a target,
// gives 0.
LRESULT ScriptedPlatform::SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowState* w = Window(window);
    if (w == nullptr || w->target == nullptr) return 0;
    return w->target->WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Controls

bool ScriptedPlatform::HasControl(HWND dialog, int id) { return Control(dialog, id) != nullptr; }

std::string ScriptedPlatform::GetControlText(HWND dialog, int id) {
    const ControlState* c = Control(dialog, id);
    return c != nullptr ? c->text : std::string();
}

// The const from Control is cast away to change the stored control; each change is logged.
void ScriptedPlatform::SetControlText(HWND dialog, int id, const std::string& text) {
    auto* c = const_cast<ControlState*>(Control(dialog, id));
    if (c == nullptr) return;
    c->text = text;
    log.push_back("text " + std::to_string(id) + " " + text);
}

// Only progress controls answer. PBM_SETRANGE32 stores the low and high bounds, PBM_SETPOS returns
// the previous position; anything else gives 0.
LRESULT ScriptedPlatform::SendControlMessage(HWND dialog, int id, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    auto* c = const_cast<ControlState*>(Control(dialog, id));
    if (c == nullptr || c->kind != ControlKind::Progress) return 0;
    if (message == PBM_SETRANGE32) {
        c->progressLow = static_cast<int>(wParam);
        c->progressHigh = static_cast<int>(lParam);
        log.push_back("progress range " + std::to_string(c->progressLow) + " " +
                      std::to_string(c->progressHigh));
    } else if (message == PBM_SETPOS) {
        int old = c->progressPos;
        c->progressPos = static_cast<int>(wParam);
        log.push_back("progress pos " + std::to_string(c->progressPos));
        return old;
    }
    return 0;
}

int ScriptedPlatform::GetFocusControl(HWND dialog) {
    WindowState* w = Window(dialog);
    // An unknown window reports kNoControlId.
    return w != nullptr ? w->focus : kNoControlId;
}

// ---------------------------------------------------------------------------------------------
// Common dialogs, timers, menus, geometry

int ScriptedPlatform::MessageBox(HWND owner, const std::string& text, const std::string& caption,
                                 UINT style) {
    // Records and logs the box, then keeps the owner disabled while onMessageBox runs; the answer
    // is IDOK.
    MessageBoxRecord record{owner, text, caption, style};
    messageBoxes.push_back(record);
    log.push_back("msgbox " + caption + "|" + text);
    WindowState* o = Window(owner);
    bool wasEnabled = o != nullptr && o->enabled;
    if (o != nullptr) o->enabled = false;
    if (onMessageBox) onMessageBox(record);
    // The owner is looked up again since the hook may have destroyed it; it ends enabled if it was
    // before or if the hook enabled it.
    if (WindowState* again = Window(owner)) again->enabled = wasEnabled || again->enabled;
    return IDOK;
}

// Logs open or save, the filter and any initial name, then takes the next queued answer; none
// queued, or a nullopt one, gives nothing. A path gets its basename as the title: "/tmp/x.png"
// gives "x.png".
std::optional<FileDialogResult> ScriptedPlatform::FileDialog(HWND,
                                                             const FileDialogRequest& request) {
    fileDialogs.push_back(request);
    std::string line =
        std::string("filedialog ") + (request.open ? "open " : "save ") + request.filter;
    if (!request.initialName.empty()) line += " name=" + request.initialName;
    log.push_back(line);
    if (fileAnswers_.empty()) return std::nullopt;
    std::optional<std::string> answer = fileAnswers_.front();
    fileAnswers_.pop_front();
    if (!answer) return std::nullopt;
    return FileDialogResult{*answer, BaseName(*answer)};
}

// Setting an id again replaces its interval; a timer fires only when a test posts it with
// PostTimer.
bool ScriptedPlatform::SetTimer(HWND window, std::uintptr_t id, UINT milliseconds) {
    WindowState* w = Window(window);
    if (w == nullptr) return false;
    w->timers[id] = milliseconds;
    log.push_back("settimer " + std::to_string(id) + " " + std::to_string(milliseconds));
    return true;
}

bool ScriptedPlatform::KillTimer(HWND window, std::uintptr_t id) {
    WindowState* w = Window(window);
    if (w == nullptr) return false;
    // The kill is logged even for an id that was never set; that call returns false.
    log.push_back("killtimer " + std::to_string(id));
    return w->timers.erase(id) != 0;
}

bool ScriptedPlatform::HasSystemMenu(HWND window) {
    WindowState* w = Window(window);
    return w != nullptr && !w->systemMenu.empty();
}

void ScriptedPlatform::AppendSystemMenu(HWND window, UINT flags, UINT id, const std::string& text) {
    WindowState* w = Window(window);
    if (w == nullptr) return;
    // A separator is stored as "-".
    if (flags & MF_SEPARATOR) {
        w->systemMenu.emplace_back("-");
        log.emplace_back("sysmenu separator");
    } else {
        w->systemMenu.push_back(text);
        log.push_back("sysmenu append " + std::to_string(id) + " " + text);
    }
}

bool ScriptedPlatform::IsIconic(HWND window) {
    WindowState* w = Window(window);
    return w != nullptr && w->iconic;
}

RECT ScriptedPlatform::GetClientRect(HWND window) {
    WindowState* w = Window(window);
    return w != nullptr ? w->client : RECT{};
}

POINT ScriptedPlatform::ClientToScreen(HWND window, POINT point) {
    WindowState* w = Window(window);
    if (w == nullptr) return point;
    return POINT{point.x + w->screenOrigin.x, point.y + w->screenOrigin.y};
}

// Icons measure 32 by 32; every other metric reads 0.
int ScriptedPlatform::GetSystemMetrics(int index) {
    return (index == SM_CXICON || index == SM_CYICON) ? 32 : 0;
}

// Painting hands out a fixed context and does nothing else; DrawIcon only logs.
PaintContext ScriptedPlatform::BeginPaint(HWND) { return PaintContext{1}; }

void ScriptedPlatform::EndPaint(HWND, const PaintContext&) {}

void ScriptedPlatform::DrawIcon(const PaintContext&, int x, int y, HICON icon) {
    log.push_back("drawicon " + std::to_string(x) + " " + std::to_string(y) + " " +
                  std::to_string(icon));
}

// ---------------------------------------------------------------------------------------------
// Screen

RECT ScriptedPlatform::ClientRectOnScreen(HWND window) {
    WindowState* w = Window(window);
    // A minimised window has no client area on screen, so ShowPixels gives it nothing.
    if (w == nullptr || w->iconic) return RECT{};
    return RECT{w->screenOrigin.x, w->screenOrigin.y, w->screenOrigin.x + w->client.right,
                w->screenOrigin.y + w->client.bottom};
}

// Copies the part of `area` (screen coordinates, `stride` pixels per source row) that overlaps
// each window's client area; window 0 means every window. A repaint is counted once per call, and
// only when some pixel really changed, so drawing the same picture again counts nothing.
void ScriptedPlatform::ShowPixels(HWND window, const RECT& area, const std::uint32_t* pixels,
                                  int stride) {
    for (auto& [handle, state] : windows_) {
        if (window != 0 && handle != window) continue;
        RECT part = Intersect(area, ClientRectOnScreen(handle));
        // Intersect gives the all-zero rectangle when nothing overlaps, so a zero width means
        // skip.
        if (part.Width() <= 0) continue;
        bool changed = false;
        for (int y = part.top; y < part.bottom; ++y) {
            // The source is offset from the area's top-left, the destination from the window's
            // screen origin: with the area at (100, 50) and the origin at (90, 40), screen pixel
            // (110, 60) is source row 10 column 10 and destination row 20 column 20.
            const std::uint32_t* src =
                pixels + static_cast<std::size_t>(y - area.top) * stride + (part.left - area.left);
            std::uint32_t* dst =
                state->clientPixels.data() +
                static_cast<std::size_t>(y - state->screenOrigin.y) * state->client.right +
                (part.left - state->screenOrigin.x);
            std::size_t bytes = static_cast<std::size_t>(part.Width()) * sizeof(std::uint32_t);
            if (std::memcmp(dst, src, bytes) != 0) {
                std::memcpy(dst, src, bytes);
                changed = true;
            }
        }
        if (changed) ++repaints_[handle];
    }
}

}  // namespace win
