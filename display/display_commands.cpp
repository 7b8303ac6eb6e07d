// The main window's display handlers: start-up of the display when the window is created, one
// frame on every timer tick, tear-down when the window is destroyed.
#include "display/frame.h"
#include "display/viewer_texts.h"
#include "ui/resource_ids.h"
#include "ui/viewer_dialog.h"

namespace {

constexpr int kBackBufferSize = 900;
// Both timers run the same frame.
constexpr win::UINT kSlowPeriod = 100;
constexpr win::UINT kFastPeriod = 10;

}  // namespace

int CViewerDialog::OnCreate(win::LPARAM) {
    display.messages = &Platform();
    display.windows = &Platform();
    display.screen = Platform().GetScreen();
    if (Default() == -1) return -1;
    display.mainWindow = m_hWnd;

    // A failed step is reported and start-up goes on: the window opens in every case, and what
    // needs a missing display object is skipped from then on.
    const int initResult = InitDirectDraw(display, display.mainWindow);
    if (initResult != 0)
        ShowDisplayMessage(display, viewer_text::kDisplayCreateFailed,
                           viewer_text::kDisplayInitCaption);
    const int surfacesResult = CreateMainSurfaces(display, kBackBufferSize, kBackBufferSize);
    if (surfacesResult != 0) {
        ShowDisplayMessage(display, viewer_text::kMainSurfacesFailed,
                           viewer_text::kDisplayInitCaption);
    }
    FillSurface(display.backBuffer, kBackBufferSize, kBackBufferSize, 0);

    SetTimer(ids::kSlowTimer, kSlowPeriod);
    SetTimer(ids::kFastTimer, kFastPeriod);
    tilImage.loaded = 0;
    WriteDisplayReport(display, initResult, surfacesResult, kBackBufferSize, kBackBufferSize);
    return 0;
}

void CViewerDialog::OnDestroy() {
    Default();
    // Timer 2 ends with the window.
    KillTimer(ids::kSlowTimer);
    // The picture's surface goes before the display object that made it.
    ReleaseImageSurface(display);
    ReleaseDirectDraw(display);
}

void CViewerDialog::OnTimer(std::uintptr_t) {
    PresentFrame(display, tilImage);
    Default();
}
