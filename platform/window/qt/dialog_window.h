// One dialog window of the Qt platform: a fixed-size top-level widget with an optional menu bar,
// the client area below it and the controls of its template. It turns the user's clicks and keys
// into the window messages the target expects, and keeps the client-area picture that the
// display layer draws.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/window/templates.h"
#include "platform/window/window_platform.h"

class QEventLoop;
class QMenuBar;
class QTimer;

namespace win {

class QtPlatform;

// Pixel size of the dialog units of a template: from the average character width and the height
// of the dialog font, never below the units the viewer's layout was drawn for.
DialogBaseUnits QtDialogBaseUnits(const DialogTemplate& dialog);
// The least base units a dialog gets: with them the main window's picture area holds the
// 600 x 480 view at client point (10, 10), above the frames of the control strip.
constexpr DialogBaseUnits kMinimumBaseUnits{6, 13};

// The client area: paints the pixels the display layer showed there, over the usual background.
class QtClientArea : public QWidget {
    Q_OBJECT
  public:
    explicit QtClientArea(QWidget* parent, QSize size);

    // Copies `rect` (client coordinates, already inside the area) from `pixels` (the value for
    // the rectangle's top-left pixel, `stride` values a row). Schedules a repaint of what changed
    // or was not shown before; returns whether it scheduled one.
    bool Show(const QRect& rect, const std::uint32_t* pixels, int stride);

    const QImage& Picture() const { return picture_; }
    const QRegion& ShownRegion() const { return shown_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage picture_;
    std::vector<std::uint32_t> shownPixels_;  // the picture as it arrived, row by row
    QRegion shown_;
};

struct QtControl {
    int id = kNoControlId;
    ControlKind kind = ControlKind::Text;
    QWidget* widget = nullptr;
    std::string text;  // the template text of controls that do not show one
    int progressLow = 0;
    int progressHigh = 100;
    int progressPos = 0;
};

class QtDialogWindow : public QWidget {
    Q_OBJECT
  public:
    QtDialogWindow(QtPlatform& platform, HWND handle, const DialogTemplate& dialog,
                   MessageTarget* target, QWidget* owner);
    ~QtDialogWindow() override;

    // Makes the controls of the template, in template order, and sets the tab order.
    void CreateControls(const DialogTemplate& dialog);
    // Puts the focus on the first control with a tab stop.
    void FocusFirstTabStop();
    // Centres the window over its owner, or over the screen when the owner is hidden, minimised
    // or missing.
    void Centre();

    HWND Handle() const { return handle_; }
    MessageTarget* Target() const { return target_; }
    void DetachTarget() { target_ = nullptr; }
    QtClientArea* Client() const { return client_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    const std::vector<QtControl>& Controls() const { return controls_; }
    QtControl* FindControl(int id);
    int ControlIdOf(const QWidget* widget) const;
    DialogBaseUnits BaseUnits() const { return baseUnits_; }

    // The modal loop.
    int RunModalLoop();
    void EndModalLoop(int result);

    // Timers of this window; they stop when the window goes away.
    bool SetTimer(std::uintptr_t id, unsigned milliseconds);
    bool KillTimer(std::uintptr_t id);
    void StopTimers();

    // Icons set by WM_SETICON; returns the one set before.
    HICON SetIcon(WPARAM kind, HICON icon);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_KEYDOWN or WM_CHAR for a key the dialog keyboard handling leaves alone; true when the
    // window took it.
    bool SendKey(const QKeyEvent& key);
    void BuildMenu(int menuId);
    QWidget* MakeControl(const ControlTemplate& control, QtControl& record);

    QtPlatform& platform_;
    HWND handle_;
    MessageTarget* target_;
    QWidget* owner_;
    DialogBaseUnits baseUnits_;
    QMenuBar* menuBar_ = nullptr;
    QtClientArea* client_ = nullptr;
    std::vector<QtControl> controls_;
    int defaultButtonId_ = IDOK;
    QEventLoop* loop_ = nullptr;
    bool ended_ = false;
    int result_ = 0;
    std::map<std::uintptr_t, QTimer*> timers_;
    HICON bigIcon_ = 0;
    HICON smallIcon_ = 0;
};

}  // namespace win
