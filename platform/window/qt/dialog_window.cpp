// One piece, though long: everything one dialog window of the Qt platform does (its template's
// controls, the menu bar, keys, the pointer, drops, painting the client area) goes through the one
// widget that stands for the window's handle, and shares its state.
#include "platform/window/qt/dialog_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/window/qt/qt_icons.h"
#include "platform/window/qt/qt_platform.h"
#include "platform/window/resources.h"

namespace win {

namespace {

// The template names a desktop font that Linux does not have. Its texts are shown in Liberation
// Sans (fonts-liberation2), a sans font with the widths of the desktop's standard one, at the
// template's size; any sans font stands in when it is missing.
QFont DialogFont(const DialogTemplate& dialog) {
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    if (dialog.fontPointSize > 0) font.setPointSize(dialog.fontPointSize);
    return font;
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRect PixelRect(const DialogBaseUnits& base, int x, int y, int width, int height) {
    RECT r = MapDialogUnits(base, x, y, width, height);
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

DialogBaseUnits QtDialogBaseUnits(const DialogTemplate& dialog) {
    const QFont font = DialogFont(dialog);
    QFontMetrics metrics(font);
    QFontMetricsF exact(font);
    // The average width of the 52 Latin letters, rounded, and the character height with ascent
    // and descent each rounded up to whole pixels, as the desktop the layout was drawn for
    // measures its fonts (8-point Liberation Sans at 96 dpi: 6 x 13).
    int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const int height =
        static_cast<int>(std::ceil(exact.ascent())) + static_cast<int>(std::ceil(exact.descent()));
    DialogBaseUnits base;
    base.x = std::max((letters / 26 + 1) / 2, kMinimumBaseUnits.x);
    base.y = std::max(height, kMinimumBaseUnits.y);
    return base;
}

// ---------------------------------------------------------------------------------------------
// Client area

QtClientArea::QtClientArea(QWidget* parent, QSize size)
    : QWidget(parent),
      picture_(size, QImage::Format_RGB32),
      shownPixels_(static_cast<std::size_t>(size.width()) * size.height(), 0) {
    setFixedSize(size);
    picture_.fill(Qt::black);
}

bool QtClientArea::Show(const QRect& rect, const std::uint32_t* pixels, int stride) {
    QRect target = rect & picture_.rect();
    if (target.isEmpty() || pixels == nullptr) return false;
    pixels += static_cast<std::ptrdiff_t>(target.top() - rect.top()) * stride +
              (target.left() - rect.left());
    // The pixels arrive as 0x00RRGGBB and are kept so in `shownPixels_`, which tells cheaply
    // whether a row changed; the picture holds them as 0xFFRRGGBB, as its format wants.
    int firstChanged = INT_MAX;
    int lastChanged = -1;
    const int width = target.width();
    const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    for (int row = 0; row < target.height(); ++row) {
        const std::uint32_t* source = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        std::uint32_t* kept = shownPixels_.data() +
                              static_cast<std::size_t>(target.top() + row) * picture_.width() +
                              target.left();
        if (std::memcmp(kept, source, rowBytes) == 0) continue;
        std::memcpy(kept, source, rowBytes);
        auto* line =
            reinterpret_cast<std::uint32_t*>(picture_.scanLine(target.top() + row)) + target.left();
        for (int x = 0; x < width; ++x) line[x] = source[x] | 0xFF000000u;
        firstChanged = std::min(firstChanged, row);
        lastChanged = row;
    }
    QRegion dirty = QRegion(target) - shown_;
    if (lastChanged >= 0) {
        dirty += QRect(target.left(), target.top() + firstChanged, width,
                       lastChanged - firstChanged + 1);
    }
    if (dirty.isEmpty()) return false;
    shown_ += target;
    update(dirty);
    return true;
}

void QtClientArea::paintEvent(QPaintEvent* event) {
    QRegion region = event->region() & shown_;
    if (region.isEmpty()) return;
    QPainter painter(this);
    for (const QRect& rect : region) painter.drawImage(rect.topLeft(), picture_, rect);
}

// ---------------------------------------------------------------------------------------------
// Dialog window

QtDialogWindow::QtDialogWindow(QtPlatform& platform, HWND handle, const DialogTemplate& dialog,
                               MessageTarget* target, QWidget* owner)
    : QWidget(owner),
      platform_(platform),
      handle_(handle),
      target_(target),
      owner_(owner),
      baseUnits_(QtDialogBaseUnits(dialog)) {
    // A fixed frame with a caption, a close box when the template has a window menu, a minimise
    // box only when it asks for one, and never a maximise box.
    Qt::WindowFlags flags = (owner != nullptr ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (dialog.systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialog.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    // An owned window keeps its owner from taking input while it is open.
    if (owner != nullptr) setWindowModality(Qt::ApplicationModal);
    setWindowTitle(FromUtf8(dialog.caption));
    setFont(DialogFont(dialog));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (dialog.menuId != 0) {
        BuildMenu(dialog.menuId);
        if (menuBar_ != nullptr) layout->setMenuBar(menuBar_);
    }
    RECT client = MapDialogUnits(baseUnits_, 0, 0, dialog.width, dialog.height);
    client_ = new QtClientArea(this, QSize(std::max(client.right, 1), std::max(client.bottom, 1)));
    layout->addWidget(client_);
    client_->show();
    layout->activate();

    installEventFilter(this);
    client_->installEventFilter(this);
    // The pointer over the client area reaches the target even with no button down.
    client_->setMouseTracking(true);
}

QtDialogWindow::~QtDialogWindow() {
    if (loop_ != nullptr) loop_->exit(0);
    platform_.Forget(handle_);
}

void QtDialogWindow::BuildMenu(int menuId) {
    const MenuTemplate* menu = platform_.GetResources().FindMenuTemplate(menuId);
    if (menu == nullptr) return;
    menuBar_ = new QMenuBar(this);
    // The bar belongs to the window on every desktop: the layout counts on its height.
    menuBar_->setNativeMenuBar(false);
    menuBar_->setFont(QApplication::font());
    for (const MenuPopupTemplate& popup : menu->popups) {
        QMenu* qmenu = menuBar_->addMenu(FromUtf8(popup.text));
        qmenu->setFont(QApplication::font());
        for (const MenuItemTemplate& item : popup.items) {
            QAction* action = qmenu->addAction(FromUtf8(item.text));
            action->setData(item.commandId);
            const int id = item.commandId;
            connect(action, &QAction::triggered, this,
                    [this, id] { Send(WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 0), 0); });
        }
    }
}

QWidget* QtDialogWindow::MakeControl(const ControlTemplate& control, QtControl& record) {
    QWidget* widget = nullptr;
    const QString text = FromUtf8(control.text);
    const Qt::FocusPolicy focus = control.tabStop ? Qt::StrongFocus : Qt::ClickFocus;
    switch (control.kind) {
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(client_);
            edit->setReadOnly(control.readOnly);
            edit->setText(text);
            edit->setCursorPosition(0);
            edit->setFocusPolicy(focus);
            widget = edit;
            break;
        }
        case ControlKind::Progress: {
            auto* bar = new QProgressBar(client_);
            bar->setTextVisible(false);
            bar->setRange(record.progressLow, record.progressHigh);
            bar->setValue(record.progressPos);
            bar->setFocusPolicy(Qt::NoFocus);
            record.text = control.text;
            widget = bar;
            break;
        }
        case ControlKind::GroupBox: {
            auto* group = new QGroupBox(text, client_);
            group->setFocusPolicy(Qt::NoFocus);
            // The frame only: clicks go to the controls inside it.
            group->setAttribute(Qt::WA_TransparentForMouseEvents);
            QRect rect = PixelRect(baseUnits_, control.x, control.y, control.width, control.height);
            if (text.isEmpty()) {
                // Without a caption Qt draws the frame along the box's top edge; the layout was
                // drawn for a frame half a text line lower, where a caption's middle would be.
                rect.setTop(rect.top() + (baseUnits_.y + 1) / 2);
            }
            group->setGeometry(rect);
            return group;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, client_);
            // Enter is handled by the window's keyboard handling, not by the button.
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::DefPushButton);
            button->setFocusPolicy(focus);
            const int id = control.id;
            connect(button, &QPushButton::clicked, this,
                    [this, id] { Send(WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 0), 0); });
            if (control.kind == ControlKind::DefPushButton && control.id != kNoControlId) {
                defaultButtonId_ = control.id;
            }
            widget = button;
            break;
        }
        case ControlKind::Text: {
            auto* label = new QLabel(client_);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setText(text);
            label->setFocusPolicy(Qt::NoFocus);
            widget = label;
            break;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(client_);
            label->setFocusPolicy(Qt::NoFocus);
            record.text = control.text;
            QRect rect = PixelRect(baseUnits_, control.x, control.y, control.width, control.height);
            const IconResource* icon = platform_.GetResources().FindIcon(control.iconId);
            const IconImage* image = icon != nullptr ? PickIconImage(*icon, 32) : nullptr;
            if (image != nullptr) {
                // An icon control takes the size of its icon.
                label->setPixmap(IconPixmap(*image));
                rect.setSize(QSize(image->width, image->height));
            }
            label->setGeometry(rect);
            return label;
        }
    }
    widget->setGeometry(PixelRect(baseUnits_, control.x, control.y, control.width, control.height));
    return widget;
}

void QtDialogWindow::CreateControls(const DialogTemplate& dialog) {
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : dialog.controls) {
        QtControl record;
        record.id = control.id;
        record.kind = control.kind;
        record.widget = MakeControl(control, record);
        record.widget->installEventFilter(this);
        record.widget->show();
        if (control.tabStop && record.widget->focusPolicy() != Qt::NoFocus) {
            if (previousTabStop != nullptr) QWidget::setTabOrder(previousTabStop, record.widget);
            previousTabStop = record.widget;
        }
        controls_.push_back(record);
    }
    // Group boxes lie under the controls they frame.
    for (const QtControl& control : controls_) {
        if (control.kind == ControlKind::GroupBox) control.widget->lower();
    }
}

void QtDialogWindow::FocusFirstTabStop() {
    for (const QtControl& control : controls_) {
        if (control.widget->focusPolicy() == Qt::StrongFocus && control.widget->isEnabled()) {
            control.widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void QtDialogWindow::Centre() {
    QScreen* screen = owner_ != nullptr ? owner_->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect work = screen->availableGeometry();
    QRect over = work;
    if (owner_ != nullptr && owner_->isVisible() && !owner_->isMinimized()) {
        over = owner_->frameGeometry();
    }
    QSize size = this->size();
    QPoint topLeft(over.center().x() - size.width() / 2, over.center().y() - size.height() / 2);
    // The whole window stays on the screen's work area where it fits.
    topLeft.setX(std::max(work.left(), std::min(topLeft.x(), work.right() + 1 - size.width())));
    topLeft.setY(std::max(work.top(), std::min(topLeft.y(), work.bottom() + 1 - size.height())));
    move(topLeft);
}

QtControl* QtDialogWindow::FindControl(int id) {
    if (id == kNoControlId) return nullptr;
    for (QtControl& control : controls_) {
        if (control.id == id) return &control;
    }
    return nullptr;
}

int QtDialogWindow::ControlIdOf(const QWidget* widget) const {
    if (widget == nullptr) return kNoControlId;
    for (const QtControl& control : controls_) {
        if (control.widget == widget) return control.id;
    }
    return kNoControlId;
}

int QtDialogWindow::RunModalLoop() {
    if (ended_) return result_;
    QPointer<QtDialogWindow> self(this);
    show();
    raise();
    activateWindow();
    if (!ended_) {
        QEventLoop loop;
        loop_ = &loop;
        loop.exec(QEventLoop::DialogExec);
        if (self == nullptr) return IDCANCEL;
        loop_ = nullptr;
    }
    hide();
    if (owner_ != nullptr && owner_->isVisible()) owner_->activateWindow();
    return result_;
}

void QtDialogWindow::EndModalLoop(int result) {
    ended_ = true;
    result_ = result;
    if (loop_ != nullptr) loop_->exit(0);
}

bool QtDialogWindow::SetTimer(std::uintptr_t id, unsigned milliseconds) {
    QTimer*& timer = timers_[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] { Send(WM_TIMER, id, 0); });
    }
    // As on the desktop the viewer was made for, no timer runs faster than every 10 ms.
    timer->start(static_cast<int>(std::clamp(milliseconds, 10u, static_cast<unsigned>(INT_MAX))));
    return true;
}

bool QtDialogWindow::KillTimer(std::uintptr_t id) {
    auto found = timers_.find(id);
    if (found == timers_.end() || !found->second->isActive()) return false;
    found->second->stop();
    return true;
}

void QtDialogWindow::StopTimers() {
    for (auto& [id, timer] : timers_) timer->stop();
}

HICON QtDialogWindow::SetIcon(WPARAM kind, HICON icon) {
    HICON& slot = kind == ICON_SMALL ? smallIcon_ : bigIcon_;
    HICON previous = slot;
    slot = icon;
    HICON shown = bigIcon_ != 0 ? bigIcon_ : smallIcon_;
    setWindowIcon(shown != 0 ? IconFromResource(platform_.GetResources(), shown) : QIcon());
    return previous;
}

LRESULT QtDialogWindow::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return platform_.SendMessage(handle_, message, wParam, lParam);
}

bool QtDialogWindow::SendKey(const QKeyEvent& key) {
    if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) {
        return false;
    }
    WPARAM code = 0;
    switch (key.key()) {
        case Qt::Key_PageUp:
            code = VK_PRIOR;
            break;
        case Qt::Key_PageDown:
            code = VK_NEXT;
            break;
        case Qt::Key_Home:
            code = VK_HOME;
            break;
        case Qt::Key_End:
            code = VK_END;
            break;
        default:
            break;
    }
    if (code != 0) return Send(WM_KEYDOWN, code, 0) != 0;
    const QString text = key.text();
    if (text.size() == 1 && text[0].unicode() > 0x20 && text[0].unicode() < 0x7F) {
        return Send(WM_CHAR, text[0].unicode(), 0) != 0;
    }
    return false;
}

bool QtDialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            Send(WM_MOUSEMOVE, 0, MakeLParam(at.x(), at.y()));
        } else if (event->type() == QEvent::Leave) {
            Send(WM_MOUSELEAVE, 0, 0);
        }
    }
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    // The dialog keyboard handling: Escape cancels, Enter presses the focused push button or
    // else the default one (OK when there is none), Alt+F4 closes the window.
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Escape:
            Send(WM_COMMAND, MakeWParam(IDCANCEL, 0), 0);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            int id = defaultButtonId_;
            if (auto* button = qobject_cast<QPushButton*>(watched)) {
                int pressed = ControlIdOf(button);
                if (pressed != kNoControlId) id = pressed;
            }
            Send(WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 0), 0);
            return true;
        }
        case Qt::Key_F4:
            if ((key->modifiers() & Qt::AltModifier) != 0) {
                Send(WM_SYSCOMMAND, SC_CLOSE, 0);
                return true;
            }
            break;
        default:
            if (SendKey(*key)) return true;
            break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The local files a drag carries, as full paths in the file system's encoding.
std::vector<std::string> LocalFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) paths.push_back(QFile::encodeName(path).toStdString());
    }
    return paths;
}

}  // namespace

// A drag that offers a list of files is welcome; its data is read only when it is dropped.
void QtDialogWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void QtDialogWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void QtDialogWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = LocalFiles(event->mimeData());
    if (paths.empty()) return;
    event->acceptProposedAction();
    // The drop ends first; what the target does with the files (message boxes included) comes
    // after, from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this, paths = std::move(paths)] {
            DroppedFiles files{paths};
            Send(WM_DROPFILES, 0, reinterpret_cast<LPARAM>(&files));
        },
        Qt::QueuedConnection);
}

void QtDialogWindow::closeEvent(QCloseEvent* event) {
    // The close box is the window menu's Close command; the target decides what closing means.
    event->ignore();
    Send(WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace win
