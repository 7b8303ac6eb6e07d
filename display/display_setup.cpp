// Display set-up and tear-down: the display object bound to the main window, the primary surface
// with its clipper, the back buffer on which frames are composed, and the image surfaces the
// decoders draw on. Every step that needs an object that does not exist is skipped and counts
// as failed.
#include <cstdio>

#include "display/display_state.h"

using namespace ddraw;

namespace {

// Describes an off-screen plain surface of the given size. `memory` adds a placement capability
// such as system or video memory, or 0 to ask for none.
DDSURFACEDESC2 OffscreenPlain(int width, int height, DWORD memory) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = kSurfaceDescSize;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    // A negative size becomes a size no surface can have, and the request is refused.
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memory;
    return desc;
}

template <class T>
void ReleaseAndClear(T*& object) {
    // A null pointer is skipped, so releasing twice, or releasing what was never made, does
    // nothing.
    if (object == nullptr) return;
    object->Release();
    object = nullptr;
}

}  // namespace

void ShowDisplayMessage(DisplayState& display, const char* text, const char* caption) {
    if (display.messages != nullptr) {
        display.messages->MessageBox(display.mainWindow, text, caption, win::MB_OK);
    }
}

// Returns 0 when the display object exists, is bound to `window` and its display mode can be read;
// otherwise 1, 2 or 3 names the failed step. Only step 1 leaves directDraw null. After a failure
// at step 2 or 3 the object stays, and later steps go on using it.
int InitDirectDraw(DisplayState& display, win::HWND window) {
    // A screen supplied in the state makes the object; without one, DirectDrawCreateEx is called
    // directly.
    const HRESULT made = display.screen != nullptr
                             ? display.screen->CreateDisplay(&display.directDraw)
                             : DirectDrawCreateEx(nullptr, &display.directDraw);
    if (made != DD_OK) {
        display.directDraw = nullptr;
        return 1;
    }
    if (display.directDraw->SetCooperativeLevel(window, DDSCL_NORMAL | DDSCL_NOWINDOWCHANGES) !=
        DD_OK) {
        return 2;
    }
    DDSURFACEDESC2 mode{};
    mode.dwSize = kSurfaceDescSize;
    if (display.directDraw->GetDisplayMode(&mode) != DD_OK) return 3;
    return 0;
}

int CreateMainSurfaces(DisplayState& display, int width, int height) {
    // Each failure returns the number of its step and stops there, and 5 covers both a missing
    // display object and a refused primary surface. Objects made before the failure stay in the
    // state for ReleaseDirectDraw to free.
    if (display.directDraw == nullptr) return 5;

    DDSURFACEDESC2 primary{};
    primary.dwSize = kSurfaceDescSize;
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (display.directDraw->CreateSurface(&primary, &display.primarySurface, nullptr) != DD_OK) {
        display.primarySurface = nullptr;
        return 5;
    }

    // The back buffer asks for no memory placement.
    DDSURFACEDESC2 back = OffscreenPlain(width, height, 0);
    if (display.directDraw->CreateSurface(&back, &display.backBuffer, nullptr) != DD_OK) {
        display.backBuffer = nullptr;
        return 6;
    }

    if (display.directDraw->CreateClipper(0, &display.clipper, nullptr) != DD_OK) {
        display.clipper = nullptr;
        return 7;
    }
    // The clipper is tied to the main window, so blits to the primary surface are clipped to that
    // window.
    if (display.clipper->SetHWnd(0, display.mainWindow) != DD_OK) return 8;
    if (display.primarySurface->SetClipper(display.clipper) != DD_OK) return 9;
    return 0;
}

int FillSurface(IDirectDrawSurface7* surface, int width, int height, std::uint32_t colour) {
    // A missing surface counts as not filled. The result is 1 only when the colour-fill blit
    // reports success.
    if (surface == nullptr) return 0;
    win::RECT area{0, 0, width, height};
    DDBLTFX fx{};
    fx.dwSize = kBltFxSize;
    fx.dwFillColor = colour;
    return surface->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx) == DD_OK ? 1
                                                                                             : 0;
}

IDirectDrawSurface7* CreateImageSurface(DisplayState& display, int width, int height,
                                        int preferSystemMemory) {
    if (display.directDraw == nullptr) return nullptr;
    // The preferred memory is tried first and the other second; for example, preferSystemMemory 0
    // tries video memory, then system memory.
    const DWORD first = preferSystemMemory != 0 ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
    const DWORD second = preferSystemMemory != 0 ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    for (DWORD memory : {first, second}) {
        DDSURFACEDESC2 desc = OffscreenPlain(width, height, memory);
        IDirectDrawSurface7* surface = nullptr;
        // A call that reports success but hands back no surface is treated as a failure too.
        if (display.directDraw->CreateSurface(&desc, &surface, nullptr) == DD_OK &&
            surface != nullptr) {
            return surface;
        }
    }
    // Null when both tries fail. A returned surface is not stored in the state, so the caller must
    // keep and release it.
    return nullptr;
}

void ReleaseDirectDraw(DisplayState& display) {
    // The surfaces and the clipper are released before the display object that created them.
    ReleaseAndClear(display.backBuffer);
    ReleaseAndClear(display.primarySurface);
    ReleaseAndClear(display.clipper);
    ReleaseAndClear(display.directDraw);
}

void ReleaseImageSurface(DisplayState& display) { ReleaseAndClear(display.tilSurface); }

void WriteDisplayReport(DisplayState& display, int initResult, int surfacesResult, int width,
                        int height) {
    static const char kRule[] = "+++++++++++++++++++++++++++++++++++++++++\n";
    // The report names the display object and the back buffer as created only when they were;
    // otherwise it names the set-up step that failed.
    char displayLine[64];
    if (display.directDraw != nullptr) {
        std::snprintf(displayLine, sizeof displayLine, "DDraw7 Create->ok!\n");
    } else {
        // The step shown is the InitDirectDraw result passed in, for example "failed (step 1)"
        // when the object could not be made.
        std::snprintf(displayLine, sizeof displayLine, "DDraw7 Create->failed (step %d)!\n",
                      initResult);
    }
    char bufferLine[96];
    if (display.backBuffer != nullptr) {
        std::snprintf(bufferLine, sizeof bufferLine, "Back buffers Create[%d][%d]->ok!\n", width,
                      height);
    } else {
        std::snprintf(bufferLine, sizeof bufferLine,
                      "Back buffers Create[%d][%d]->failed (step %d)!\n", width, height,
                      surfacesResult);
    }
    // Set replaces any earlier report. The lines then follow in order: rule, display line, buffer
    // line, rule.
    display.displayReport.Set(kRule);
    display.displayReport.Append(displayLine);
    display.displayReport.Append(bufferLine);
    display.displayReport.Append(kRule);
}
