// The Qt test environment: one QApplication and one QtPlatform for the whole test program, and
// helpers that run a modal loop or a modal Qt dialog with scripted steps.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/qt/qt_platform.h"

namespace qttest {

win::QtPlatform& QtHost();

// Runs `step` on the next event-loop turn; `step` returns true when it is done, false to be
// called again a little later (the awaited window is not up yet). Steps run in order, from a
// timer that does not fire again while a step runs: a step that opens a modal window does so
// through QTimer::singleShot(0, ...), so that later steps can reach that window.
void Then(std::function<bool()> step);

// Runs the window's modal loop with the steps queued by Then(). A loop that no step ends is
// ended after a few seconds with kTimedOut, so a fault fails the test instead of hanging it.
constexpr int kTimedOut = -999;
int RunModal(win::HWND window);

// The texts of message boxes that came up while no step expected one (they are closed at once).
std::vector<std::string>& UnexpectedMessageBoxes();

// A key press (and release) to the widget that has the focus in `window`, or the window itself.
void PressKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace qttest
