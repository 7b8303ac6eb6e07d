// Placeholder: display set-up.
#include "display/display_state.h"

void ShowDisplayMessage(DisplayState& display, const char* text, const char* caption) {
    if (display.messages != nullptr) display.messages->MessageBox(display.mainWindow, text, caption, win::MB_OK);
}
int InitDirectDraw(DisplayState&, win::HWND) { return 1; }
int CreateMainSurfaces(DisplayState&, int, int) { return 5; }
int FillSurface(ddraw::IDirectDrawSurface7*, int, int, std::uint32_t) { return 0; }
ddraw::IDirectDrawSurface7* CreateImageSurface(DisplayState&, int, int, int) { return nullptr; }
void ReleaseDirectDraw(DisplayState&) {}
void ReleaseImageSurface(DisplayState& display) {
    if (display.tilSurface != nullptr) display.tilSurface->Release();
    display.tilSurface = nullptr;
}
