/*
 * Runs the window platform on Qt widgets. Each dialog window gets a handle from a counter and is
 * kept in windows_, and the calls that work on a window look its handle up there first, so an
 * unknown or destroyed handle makes them do nothing and return an empty value. Messages reach the
 * window's target synchronously, or DefWindowProc once the target is detached. Message handlers
 * can create or destroy windows themselves, so the code looks the handle up again after each
 * message it sends. Message boxes, control text, progress bars, timers, tooltips and the copying
 * of display pixels into client areas are handled here too.
 */
#include "platform/window/qt/qt_platform.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/window/qt/dialog_window.h"

namespace win {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// RECT's right and bottom lie one past the last pixel, unlike QRect::right(): a 10x5 rectangle at
// (2, 3) gives right 12 and bottom 8.
RECT ToRect(const QRect& r) {
    RECT result;
    result.left = r.left();
    result.top = r.top();
    result.right = r.left() + r.width();
    result.bottom = r.top() + r.height();
    return result;
}

// The client area of a window in screen coordinates; empty when it shows none.
QRect ClientOnScreen(QtDialogWindow* window) {
    // The empty result makes ShowPixels skip the window and ClientRectOnScreen report an all-zero
    // rectangle.
    if (window == nullptr || !window->isVisible() || window->isMinimized()) return {};
    QtClientArea* client = window->Client();
    return QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
}

// Shows the progress state of a control on its bar. An empty range shows an empty bar (a bar
// whose maximum equals its minimum would otherwise show Qt's busy animation).
void ShowProgress(QtControl& control) {
    auto* bar = static_cast<QProgressBar*>(control.widget);
    // A range such as 5..5 or 50..10 lands here and shows 0 of 0..1.
    if (control.progressHigh <= control.progressLow) {
        bar->setRange(0, 1);
        bar->setValue(0);
    } else {
        bar->setRange(control.progressLow, control.progressHigh);
        // The bar paints at once when the filled part grows by a pixel or more.
        bar->setValue(std::clamp(control.progressPos, control.progressLow, control.progressHigh));
    }
}

}  // namespace

QtPlatform::QtPlatform(const Resources& resources, QtChoices choices)
    : resources_(resources), choices_(choices) {}

QtPlatform::~QtPlatform() {
    // Windows still open when the platform goes away are freed without further messages.
    std::vector<QtDialogWindow*> open;
    for (auto& [handle, window] : windows_) {
        window->DetachTarget();
        // An owned window has its owner as its Qt parent, and Qt deletes children with their
        // parent, so only windows without a parent are deleted here; deleting the owned ones too
        // would free them twice.
        if (window->parentWidget() == nullptr) open.push_back(window);
    }
    for (QtDialogWindow* window : open) delete window;
    windows_.clear();
}

QtDialogWindow* QtPlatform::Window(HWND window) const {
    auto found = windows_.find(window);
    return found != windows_.end() ? found->second : nullptr;
}

QWidget* QtPlatform::Widget(HWND window) const { return Window(window); }

void QtPlatform::Forget(HWND window) { windows_.erase(window); }

HWND QtPlatform::CreateDialogWindow(const DialogTemplate& dialog, HWND owner,
                                    MessageTarget* target) {
    if (QApplication::instance() == nullptr) return 0;
    // The counter only rises, so a later window does not get the handle of one already destroyed.
    const HWND handle = nextHandle_++;
    auto* window = new QtDialogWindow(*this, handle, dialog, target, Window(owner));
    windows_[handle] = window;
    // The target learns its handle before it handles WM_CREATE.
    if (target != nullptr) target->OnAttach(handle);

    // The target hears of the window before its controls exist.
    if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
        // A WM_CREATE result of -1 refuses the window: it gets WM_DESTROY and is freed, and the
        // caller gets handle 0.
        DestroyWindow(handle);
        return 0;
    }
    // The WM_CREATE handler may have destroyed the window, which would leave `window` dangling.
    if (Window(handle) == nullptr) return 0;
    window->CreateControls(dialog);
    // A nonzero WM_INITDIALOG result asks for the default focus; a handler that set the focus
    // itself returns 0. The lookup guards against a handler that destroyed the window.
    if (SendMessage(handle, WM_INITDIALOG, 0, 0) != 0 && Window(handle) != nullptr) {
        window->FocusFirstTabStop();
    }
    if (Window(handle) == nullptr) return 0;
    window->Centre();
    return handle;
}

int QtPlatform::RunModalLoop(HWND window) {
    QtDialogWindow* w = Window(window);
    // -1 tells the caller that no loop ran for an unknown handle.
    return w != nullptr ? w->RunModalLoop() : -1;
}

void QtPlatform::EndModalLoop(HWND window, int result) {
    if (QtDialogWindow* w = Window(window)) w->EndModalLoop(result);
}

void QtPlatform::DestroyWindow(HWND window) {
    QtDialogWindow* w = Window(window);
    if (w == nullptr) return;
    // Owned windows go first, as they cannot outlive their owner.
    std::vector<HWND> owned;
    // The owned handles are gathered first because each nested DestroyWindow erases from windows_,
    // which would break a loop over the map. The recursion also handles chains of owners.
    for (auto& [handle, other] : windows_) {
        if (other->parentWidget() == w) owned.push_back(handle);
    }
    for (HWND handle : owned) DestroyWindow(handle);

    w->hide();
    // The target gets WM_DESTROY while the window still exists, but already hidden.
    SendMessage(window, WM_DESTROY, 0, 0);
    // The WM_DESTROY handler may have destroyed this window in a nested call, which has already
    // erased and freed it.
    w = Window(window);
    if (w == nullptr) return;
    // Stopping the timers and detaching the target first means no timer or later message reaches
    // the target while the widget is deleted. Erasing before the delete keeps Window() from
    // returning the freed pointer.
    w->StopTimers();
    w->DetachTarget();
    windows_.erase(window);
    delete w;
}

void QtPlatform::ShowMinimized(HWND window, bool minimized) {
    QtDialogWindow* w = Window(window);
    if (w == nullptr) return;
    if (minimized) {
        w->showMinimized();
    } else {
        w->showNormal();
    }
}

LRESULT QtPlatform::SetIcon(HWND window, WPARAM which, HICON icon) {
    QtDialogWindow* w = Window(window);
    return w != nullptr ? w->SetIcon(which, icon) : 0;
}

LRESULT QtPlatform::SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    QtDialogWindow* w = Window(window);
    if (w == nullptr) return 0;
    // A detached window still answers, through DefWindowProc, like a window without a target.
    if (MessageTarget* target = w->Target()) return target->WindowProc(message, wParam, lParam);
    return DefWindowProc(window, message, wParam, lParam);
}

void QtPlatform::PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    QtDialogWindow* w = Window(window);
    if (w == nullptr) return;
    // Queued on the window: a window that goes away first takes the message with it.
    QMetaObject::invokeMethod(
        w,
        [this, window, message, wParam, lParam] { SendMessage(window, message, wParam, lParam); },
        Qt::QueuedConnection);
}

bool QtPlatform::HasControl(HWND dialog, int id) {
    QtDialogWindow* w = Window(dialog);
    return w != nullptr && w->FindControl(id) != nullptr;
}

std::string QtPlatform::GetControlText(HWND dialog, int id) {
    QtDialogWindow* w = Window(dialog);
    QtControl* control = w != nullptr ? w->FindControl(id) : nullptr;
    if (control == nullptr) return {};
    QString text;
    // Each kind's widget has the type that the dialog window made for that kind. Progress bars and
    // icons show no text, so they give back the stored template text.
    switch (control->kind) {
        case ControlKind::Edit:
            text = static_cast<QLineEdit*>(control->widget)->text();
            break;
        case ControlKind::GroupBox:
            text = static_cast<QGroupBox*>(control->widget)->title();
            break;
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            text = static_cast<QPushButton*>(control->widget)->text();
            break;
        case ControlKind::Text:
            text = static_cast<QLabel*>(control->widget)->text();
            break;
        case ControlKind::Progress:
        case ControlKind::Icon:
            return control->text;
    }
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QtPlatform::SetControlText(HWND dialog, int id, const std::string& text) {
    QtDialogWindow* w = Window(dialog);
    QtControl* control = w != nullptr ? w->FindControl(id) : nullptr;
    if (control == nullptr) return;
    const QString value = FromUtf8(text);
    switch (control->kind) {
        case ControlKind::Edit: {
            auto* edit = static_cast<QLineEdit*>(control->widget);
            edit->setText(value);
            // The start of a long text stays in view.
            edit->setCursorPosition(0);
            break;
        }
        case ControlKind::GroupBox:
            static_cast<QGroupBox*>(control->widget)->setTitle(value);
            break;
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
            static_cast<QPushButton*>(control->widget)->setText(value);
            break;
        case ControlKind::Text:
            static_cast<QLabel*>(control->widget)->setText(value);
            break;
        case ControlKind::Progress:
        case ControlKind::Icon:
            control->text = text;
            break;
    }
}

LRESULT QtPlatform::SendControlMessage(HWND dialog, int id, UINT message, WPARAM wParam,
                                       LPARAM lParam) {
    QtDialogWindow* w = Window(dialog);
    QtControl* control = w != nullptr ? w->FindControl(id) : nullptr;
    // Only progress bars answer control messages; anything else, or an unknown id, returns 0.
    if (control == nullptr || control->kind != ControlKind::Progress) return 0;
    switch (message) {
        case PBM_SETRANGE32: {
            // Returns the old range: low in the low word, high in the high word.
            LRESULT previous =
                static_cast<LRESULT>(MakeWParam(static_cast<unsigned>(control->progressLow),
                                                static_cast<unsigned>(control->progressHigh)));
            // Both bounds are read as signed 32-bit values, so negative bounds survive. With the
            // old range 0..100, the result is 0x00640000.
            control->progressLow = static_cast<int>(static_cast<std::int32_t>(wParam));
            control->progressHigh = static_cast<int>(static_cast<std::int32_t>(lParam));
            // The max keeps std::clamp's upper bound from falling below its lower one. A range of
            // 50..10 clamps the position to 50..50.
            control->progressPos =
                std::clamp(control->progressPos, control->progressLow,
                           std::max(control->progressLow, control->progressHigh));
            ShowProgress(*control);
            // repaint paints the bar at once, instead of at a later pass of the event loop.
            control->widget->repaint();
            return previous;
        }
        case PBM_SETPOS: {
            LRESULT previous = control->progressPos;
            // Positions outside the range stick to its ends. With 0..100, a wParam of 150 stores
            // 100, and the old position is returned.
            control->progressPos = std::clamp(
                static_cast<int>(static_cast<std::int32_t>(wParam)), control->progressLow,
                std::max(control->progressLow, control->progressHigh));
            ShowProgress(*control);
            return previous;
        }
        default:
            return 0;
    }
}

int QtPlatform::GetFocusControl(HWND dialog) {
    QtDialogWindow* w = Window(dialog);
    if (w == nullptr) return kNoControlId;
    // The widget that has the focus is mapped back to the id of its control.
    return w->ControlIdOf(w->focusWidget());
}

// The style flags are ignored: the box always has one OK button and no icon.
int QtPlatform::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT) {
    QMessageBox box(Widget(owner));
    box.setWindowTitle(FromUtf8(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(FromUtf8(text));
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // A plain button, as the box has no icon either.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // OK is the only button, and Escape also presses it, so closing the box in any way reports
    // IDOK.
    return IDOK;
}

bool QtPlatform::SetTimer(HWND window, std::uintptr_t id, UINT milliseconds) {
    QtDialogWindow* w = Window(window);
    return w != nullptr && w->SetTimer(id, milliseconds);
}

bool QtPlatform::KillTimer(HWND window, std::uintptr_t id) {
    QtDialogWindow* w = Window(window);
    return w != nullptr && w->KillTimer(id);
}

// The desktop's window manager owns the window menu on this platform; no item can be added.
bool QtPlatform::HasSystemMenu(HWND) { return false; }

void QtPlatform::AppendSystemMenu(HWND, UINT, UINT, const std::string&) {}

bool QtPlatform::IsIconic(HWND window) {
    QtDialogWindow* w = Window(window);
    return w != nullptr && w->isMinimized();
}

RECT QtPlatform::GetClientRect(HWND window) {
    QtDialogWindow* w = Window(window);
    if (w == nullptr) return {};
    return ToRect(QRect(QPoint(0, 0), w->Client()->size()));
}

POINT QtPlatform::ClientToScreen(HWND window, POINT point) {
    QtDialogWindow* w = Window(window);
    if (w == nullptr) return point;
    QPoint global = w->Client()->mapToGlobal(QPoint(point.x, point.y));
    return POINT{global.x(), global.y()};
}

int QtPlatform::GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXICON:
        case SM_CYICON:
            // Icons count as 32 x 32 pixels; every other metric reads 0.
            return 32;
        default:
            return 0;
    }
}

void QtPlatform::DragAcceptFiles(HWND window, bool accept) {
    if (QtDialogWindow* w = Window(window)) w->setAcceptDrops(accept);
}

void QtPlatform::ShowToolTip(HWND window, POINT at, const std::string& text) {
    QtDialogWindow* w = Window(window);
    if (w == nullptr) return;
    if (text.empty()) {
        QToolTip::hideText();
        return;
    }
    QtClientArea* client = w->Client();
    // Below and right of the pointer, as tooltips usually stand, so it never covers the pixel.
    const QPoint global = client->mapToGlobal(QPoint(at.x + 16, at.y + 16));
    const QString shown = FromUtf8(text);
    // An empty text hides the tooltip; otherwise it stays up to 60000 ms, a minute, unless the
    // pointer moves it away.
    QToolTip::showText(global, shown, client, QRect(), 60000);
}

// The toolkit paints minimised windows itself; these only keep the calls valid.
PaintContext QtPlatform::BeginPaint(HWND) { return PaintContext{}; }

void QtPlatform::EndPaint(HWND, const PaintContext&) {}

void QtPlatform::DrawIcon(const PaintContext&, int, int, HICON) {}

RECT QtPlatform::Bounds() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // virtualGeometry covers the whole virtual desktop of the primary screen, not just that one
    // screen; without a screen the result is an all-zero rectangle.
    return screen != nullptr ? ToRect(screen->virtualGeometry()) : RECT{};
}

RECT QtPlatform::ClientRectOnScreen(HWND window) { return ToRect(ClientOnScreen(Window(window))); }

void QtPlatform::ShowPixels(HWND window, const RECT& area, const std::uint32_t* pixels,
                            int stride) {
    // Null pixels, an empty area, or rows shorter than the area's width are ignored.
    if (pixels == nullptr || area.Width() <= 0 || area.Height() <= 0 || stride < area.Width()) {
        return;
    }
    const QRect areaRect(area.left, area.top, area.Width(), area.Height());
    // Area (100, 100, 50x40) over a client at (120, 110) of size 600x480 lands on (120, 110,
    // 30x30). `first` skips 10 rows and 20 columns, pixels + 10 * stride + 20, and Show gets (0,
    // 0, 30x30) in client coordinates.
    auto showOn = [&](QtDialogWindow* w) {
        QRect client = ClientOnScreen(w);
        QRect landing = areaRect & client;
        if (landing.isEmpty()) return;
        const std::uint32_t* first =
            pixels + static_cast<std::ptrdiff_t>(landing.top() - area.top) * stride +
            (landing.left() - area.left);
        w->Client()->Show(landing.translated(-client.topLeft()), first, stride);
    };
    // Handle 0 stands for all windows: each one takes the part of the area over its own client
    // area.
    if (window != 0) {
        showOn(Window(window));
        return;
    }
    for (auto& [handle, w] : windows_) showOn(w);
}

}  // namespace win
