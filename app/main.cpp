// The viewer's entry point: checks that a display can be reached, starts Qt, installs the Qt
// window platform and runs the application object, whose InitInstance runs the main window.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/viewer_app.h"
#include "platform/window/cwnd.h"
#include "platform/window/qt/qt_platform.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

// The one application object, constructed before main runs.
static CViewerApp theApp;

int main(int argc, char** argv) {
    if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        std::fputs("tilviewer: no display available (set DISPLAY or run under xvfb-run)\n", stderr);
        return 1;
    }
    QApplication application(argc, argv);
    // The process ends when the main window's modal loop ends, not when a window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    win::QtPlatform platform;
    win::SetPlatform(&platform);
    const int status = win::AfxWinMain();
    win::SetPlatform(nullptr);
    return status;
}
