#include "qt_test_support.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <deque>

#include "platform/window/cwnd.h"
#include "ui/resources.h"

namespace qttest {

namespace {

win::QtPlatform* g_platform = nullptr;
std::deque<std::function<bool()>> g_steps;
std::vector<std::string> g_unexpected;

// Runs the front step; a step that is not done yet is tried again shortly. A message box that
// comes up with no step waiting for it is recorded and closed, so nothing can block the tests.
void Poll() {
    if (!g_steps.empty()) {
        std::function<bool()> step = std::move(g_steps.front());
        g_steps.pop_front();
        if (!step()) g_steps.push_front(std::move(step));
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        g_unexpected.push_back(box->text().toStdString());
        box->accept();
        return;
    }
    // Another dialog that no step closes (a failed step left it open) is closed after a while.
    static QPointer<QDialog> seen;
    static QElapsedTimer since;
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog != seen) {
        seen = dialog;
        since.start();
    } else if (dialog != nullptr && since.elapsed() > 3000) {
        g_unexpected.push_back("dialog left open: " + dialog->windowTitle().toStdString());
        dialog->reject();
    }
}

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Tests run on the off-screen platform unless told otherwise.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_qt";
        static char* argv[] = {name, nullptr};
        application_ = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        // The file dialog tests drive Qt's own dialog, whatever the desktop would offer.
        win::QtChoices choices;
        choices.qtFileDialog = true;
        g_platform = new win::QtPlatform(ViewerResources(), choices);
        poller_ = new QTimer;
        poller_->setInterval(5);
        QObject::connect(poller_, &QTimer::timeout, [] { Poll(); });
        poller_->start();
    }
    void TearDown() override {
        delete poller_;
        delete g_platform;
        g_platform = nullptr;
        delete application_;
    }

  private:
    QApplication* application_ = nullptr;
    QTimer* poller_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

win::QtPlatform& QtHost() { return *g_platform; }

void Then(std::function<bool()> step) { g_steps.push_back(std::move(step)); }

int RunModal(win::HWND window) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout,
                     [window] { QtHost().EndModalLoop(window, kTimedOut); });
    guard.start(5000);
    static int depth = 0;
    ++depth;
    int result = QtHost().RunModalLoop(window);
    // Steps left over when the outermost loop ends belong to no window any more.
    if (--depth == 0) g_steps.clear();
    return result;
}

std::vector<std::string>& UnexpectedMessageBoxes() { return g_unexpected; }

void PressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

}  // namespace qttest
