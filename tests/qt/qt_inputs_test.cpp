// The Qt platform's added inputs: keys and typed characters anywhere in a window, the pointer
// over the client area, dropped files, posted messages, and the tooltip it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolTip>
#include <QUrl>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window/cwnd.h"
#include "platform/window/qt/dialog_window.h"
#include "platform/window/resources.h"
#include "qt_test_support.h"
#include "support/til_builder.h"
#include "ui/resource_ids.h"
#include "ui/resources.h"

using namespace win;
using qttest::QtHost;

namespace {

// Records the added messages; takes the keys and characters it is told to take.
class InputRecorder : public CDialog {
  public:
    // Builds the recorder on the viewer dialog's resource id, the same id the window below is
    // created from.
    InputRecorder() : CDialog(QtHost(), ids::kViewerDialog) {}

    // One logged message; paths is filled only for WM_DROPFILES and left empty for the others.
    struct Entry {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::vector<std::string> paths;
    };
    std::vector<Entry> log;
    // When false, key and character messages are still logged but reported as not taken, so the
    // focused control handles them as well.
    bool takeKeys = true;

    // Logs only the five message kinds the tests check and passes every other message on to the
    // dialog's default handling.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_KEYDOWN:
            case WM_CHAR:
            case WM_MOUSEMOVE:
            case WM_MOUSELEAVE:
            case WM_APP + 7:
                log.push_back({message, wParam, lParam, {}});
                // Returning 1 marks a key or character as taken; mouse messages and the posted
                // message always return 0.
                return (message == WM_KEYDOWN || message == WM_CHAR) && takeKeys ? 1 : 0;
            case WM_DROPFILES:
                // lParam is read as a pointer to DroppedFiles, and its paths are copied into the
                // entry, so the log keeps them after the message returns.
                log.push_back(
                    {message, wParam, 0, reinterpret_cast<const DroppedFiles*>(lParam)->paths});
                return 0;
            default:
                return CDialog::WindowProc(message, wParam, lParam);
        }
    }
};

// Creates a real platform window around a recorder and destroys it when the object goes out of
// scope.
struct Window {
    InputRecorder target;
    HWND handle = 0;
    QtDialogWindow* widget = nullptr;
    Window() {
        handle = QtHost().CreateDialogWindow(
            *ViewerResources().FindDialogTemplate(ids::kViewerDialog), 0, &target);
        // Looks up the Qt widget behind the handle; tests check it for null before using it.
        widget = QtHost().Window(handle);
    }
    ~Window() { QtHost().DestroyWindow(handle); }
    QLineEdit* FileNameEdit() {
        // qobject_cast gives null if the control is not a QLineEdit, which the key test asserts
        // against.
        return qobject_cast<QLineEdit*>(widget->FindControl(ids::kFileNameEdit)->widget);
    }
};

// Sends a press and then a release straight to the widget, with no event loop in between; text
// stays empty for keys that type nothing.
void Key(QWidget* to, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

TEST(QtInputs, KeysAndCharactersReachTheWindowFromAFocusedControl) {
    Window w;
    ASSERT_NE(w.widget, nullptr);
    QLineEdit* edit = w.FileNameEdit();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("abcdef"));
    // With the cursor in the middle, a Home or End reaching the edit would move it to 0 or 6, so
    // any leak shows.
    edit->setCursorPosition(3);
    struct Case {
        int key;
        QString text;
        UINT message;
        WPARAM wParam;
    };
    const std::vector<Case> cases = {
        {Qt::Key_PageDown, {}, WM_KEYDOWN, VK_NEXT},
        {Qt::Key_PageUp, {}, WM_KEYDOWN, VK_PRIOR},
        {Qt::Key_Home, {}, WM_KEYDOWN, VK_HOME},
        {Qt::Key_End, {}, WM_KEYDOWN, VK_END},
        {Qt::Key_BracketRight, QStringLiteral("]"), WM_CHAR, ']'},
        {Qt::Key_BracketLeft, QStringLiteral("["), WM_CHAR, '['},
    };
    for (const Case& c : cases) {
        w.target.log.clear();
        Key(edit, c.key, c.text);
        // Exactly one entry is expected, so the release must add none of the logged messages.
        ASSERT_EQ(w.target.log.size(), 1u) << c.key;
        EXPECT_EQ(w.target.log[0].message, c.message);
        EXPECT_EQ(w.target.log[0].wParam, c.wParam);
    }
    // A taken Home or End leaves the edit's cursor where it was.
    EXPECT_EQ(edit->cursorPosition(), 3);
    // A key the window does not take goes on to the control.
    w.target.takeKeys = false;
    Key(edit, Qt::Key_End);
    // 6 is the length of "abcdef", where End puts the cursor once the edit handles it.
    EXPECT_EQ(edit->cursorPosition(), 6);
}

TEST(QtInputs, PointerMovesOverTheClientAreaArriveInClientCoordinates) {
    Window w;
    QWidget* client = w.widget->Client();
    // The local and global points are both given, and the test expects lParam to carry the local
    // 25, 37 unchanged.
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 37), client->mapToGlobal(QPointF(25, 37)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(client, &move);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(client, &leave);
    ASSERT_EQ(w.target.log.size(), 2u);
    EXPECT_EQ(w.target.log[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(PointX(w.target.log[0].lParam), 25);
    EXPECT_EQ(PointY(w.target.log[0].lParam), 37);
    EXPECT_EQ(w.target.log[1].message, WM_MOUSELEAVE);
    // Mouse tracking has to be on for moves without a pressed button to reach the client.
    EXPECT_TRUE(client->hasMouseTracking());
}

TEST(QtInputs, DroppedFilesArriveAfterTheDropOnlyWhereTheWindowTakesFiles) {
    Window w;
    auto drop = [&] {
        QMimeData data;
        // The https URL is not a local file and is expected to drop out, leaving two paths; the
        // space in "a b" is kept as written.
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.til")),
                      QUrl(QStringLiteral("https://example.invalid/x.til")),
                      QUrl::fromLocalFile(QStringLiteral("/tmp/c.til"))});
        QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Straight to the window's own event handling: the application passes drops on only
        // while its own drag runs.
        static_cast<QObject*>(w.widget)->event(&event);
        EXPECT_TRUE(w.target.log.empty()) << "the files arrive from the event loop";
        QApplication::processEvents();
    };
    // A new window does not take drops until DragAcceptFiles turns them on.
    EXPECT_FALSE(w.widget->acceptDrops());
    QtHost().DragAcceptFiles(w.handle, true);
    EXPECT_TRUE(w.widget->acceptDrops());
    drop();
    ASSERT_EQ(w.target.log.size(), 1u);
    EXPECT_EQ(w.target.log[0].message, WM_DROPFILES);
    EXPECT_EQ(w.target.log[0].paths, (std::vector<std::string>{"/tmp/a b.til", "/tmp/c.til"}));
    QtHost().DragAcceptFiles(w.handle, false);
    EXPECT_FALSE(w.widget->acceptDrops());
}

TEST(QtInputs, PostedMessagesArriveFromTheEventLoopAndNotAfterTheWindowIsGone) {
    {
        Window w;
        QtHost().PostMessage(w.handle, WM_APP + 7, 3, 4);
        // PostMessage only queues the message; it is delivered during processEvents.
        EXPECT_TRUE(w.target.log.empty());
        QApplication::processEvents();
        ASSERT_EQ(w.target.log.size(), 1u);
        EXPECT_EQ(w.target.log[0].wParam, 3u);
        EXPECT_EQ(w.target.log[0].lParam, 4);
    }
    auto gone = std::make_unique<Window>();
    QtHost().PostMessage(gone->handle, WM_APP + 7, 0, 0);
    // The window is destroyed while its posted message is still queued.
    gone.reset();
    QApplication::processEvents();  // nothing left to deliver to: no crash
}

TEST(QtInputs, AToolTipShowsItsTextAndAnEmptyOneHidesIt) {
    QtPlatform& platform = QtHost();
    InputRecorder target;
    const HWND handle = platform.CreateDialogWindow(
        *ViewerResources().FindDialogTemplate(ids::kViewerDialog), 0, &target);
    QtDialogWindow* widget = platform.Window(handle);
    ASSERT_NE(widget, nullptr);
    widget->show();
    QApplication::processEvents();
    platform.ShowToolTip(handle, POINT{20, 30}, "x 10, y 20: index 7 (r 1, g 2, b 3)");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("x 10, y 20: index 7 (r 1, g 2, b 3)"));
    // An empty text asks for the tooltip to be hidden; the point is then all zero.
    platform.ShowToolTip(handle, POINT{}, "");
    // The tooltip fades out from the event loop.
    QDeadlineTimer deadline(5000);
    // Waits for the fade in passes of up to 20 ms, giving up after five seconds so a tooltip that
    // stays cannot hang the test.
    while (QToolTip::isVisible() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(QToolTip::isVisible());
    // Created by hand rather than through Window, so it is destroyed by hand too.
    platform.DestroyWindow(handle);
}

}  // namespace
