// The frame timers: start-up of the display when the main window is created, one frame on every
// timer tick, tear-down when the window is destroyed; and Info, which reports on the display.
#include <cstdio>

#include "display/frame.h"
#include "til/pixel_info.h"
#include "viewer/viewer_commands.h"
#include "viewer/viewer_texts.h"

namespace {

constexpr int kBackBufferSize = 900;
// Both timers run the same frame.
constexpr unsigned kSlowPeriod = 100;
constexpr unsigned kFastPeriod = 10;

}  // namespace

ViewerCommands::~ViewerCommands() { ReleaseImageSurface(display); }

void ViewerCommands::StartDisplay(win::HWND mainWindow, win::WindowPlatform& platform) {
    display.messages = &platform;
    display.windows = &platform;
    display.screen = platform.GetScreen();
    display.mainWindow = mainWindow;

    // A failed step is reported and start-up goes on: the window opens in every case, and what
    // needs a missing display object is skipped from then on.
    const int initResult = InitDirectDraw(display, display.mainWindow);
    if (initResult != 0) {
        ShowDisplayMessage(display, viewer_text::kDisplayCreateFailed,
                           viewer_text::kDisplayInitCaption);
    }
    const int surfacesResult = CreateMainSurfaces(display, kBackBufferSize, kBackBufferSize);
    if (surfacesResult != 0) {
        ShowDisplayMessage(display, viewer_text::kMainSurfacesFailed,
                           viewer_text::kDisplayInitCaption);
    }
    FillSurface(display.backBuffer, kBackBufferSize, kBackBufferSize, 0);

    window_.StartTimer(kSlowTimer, kSlowPeriod);
    window_.StartTimer(kFastTimer, kFastPeriod);
    display.loaded = 0;
    WriteDisplayReport(display, initResult, surfacesResult, kBackBufferSize, kBackBufferSize);
}

void ViewerCommands::StopDisplay() {
    // Timer 2 ends with the window.
    window_.StopTimer(kSlowTimer);
    // The picture's surface goes before the display object that made it.
    ReleaseImageSurface(display);
    ReleaseDirectDraw(display);
}

void ViewerCommands::PresentFrame() { ::PresentFrame(display, tilImage); }

void ViewerCommands::Info() {
    // Each half stays within 299 characters, so the joined text always fits.
    char report[700];
    std::snprintf(report, sizeof report, "%s%s", display.displayReport.c_str(), fileReport.c_str());
    window_.ShowMessage(report, viewer_text::kInfoCaption);
}

std::string ViewerCommands::DescribePixelAt(int x, int y) const {
    if (auto pixel = PicturePixelAt(display, tilImage, x, y)) {
        return DescribePixel(tilImage, pixel->x, pixel->y);
    }
    return {};
}
