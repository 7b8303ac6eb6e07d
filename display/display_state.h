// The display state: the display object, the primary surface with its clipper, the back buffer on
// which frames are composed, the surface that holds the decoded picture, and the display half of
// the technical report. An empty reference means the object does not exist; no operation is ever
// invoked on a missing object.
#pragma once

#include <cstdint>

#include "platform/ddraw/ddraw.h"
#include "platform/window/window_platform.h"
#include "til/fixed_text.h"

// What one frame put on the screen: the surfaces it read, with their modification stamps, and
// where the view landed. Two frames with equal stamps show exactly the same pixels.
struct FrameStamp {
    bool valid = false;
    const void* backBuffer = nullptr;
    const void* tilSurface = nullptr;
    const void* primarySurface = nullptr;
    std::uint64_t backVersion = 0;
    std::uint64_t tilVersion = 0;
    bool drewPicture = false;
    std::int32_t imgX = 0;
    std::int32_t imgY = 0;
    win::RECT view;            // the view's rectangle on the screen
    win::RECT visible;         // the main window's client area on the screen
    std::uint64_t damage = 0;  // how often the window lost what it showed
    friend bool operator==(const FrameStamp&, const FrameStamp&) = default;
};

struct DisplayState {
    win::HWND mainWindow = 0;
    ddraw::IDirectDraw7* directDraw = nullptr;
    ddraw::IDirectDrawSurface7* primarySurface = nullptr;
    ddraw::IDirectDrawSurface7* backBuffer = nullptr;
    ddraw::IDirectDrawClipper* clipper = nullptr;
    ddraw::IDirectDrawSurface7* tilSurface = nullptr;
    FixedText<300> displayReport;
    // What the viewer's last decode came to (ShowDecodeStatus): 1 while the til surface holds a
    // picture that was decoded in full; frames draw the til surface only then.
    std::int32_t loaded = 0;

    // Where the display's and the decoders' message boxes go (owned by `mainWindow`), and the
    // screen that makes the display object and that its primary surface draws on (none: a display
    // object without a screen, which makes image surfaces only).
    win::MessageBoxHost* messages = nullptr;
    ddraw::Screen* screen = nullptr;
    // The window platform that places the main window's client area on the screen (none: client
    // points are taken as screen points).
    win::WindowPlatform* windows = nullptr;

    // The last frame presented; a tick that would present the same pixels again is skipped.
    FrameStamp lastFrame;
};

// Shows a message box owned by the main window; nothing when no host is set.
void ShowDisplayMessage(DisplayState& display, const char* text, const char* caption);

int InitDirectDraw(DisplayState& display, win::HWND window);
int CreateMainSurfaces(DisplayState& display, int width, int height);
int FillSurface(ddraw::IDirectDrawSurface7* surface, int width, int height, std::uint32_t colour);
ddraw::IDirectDrawSurface7* CreateImageSurface(DisplayState& display, int width, int height,
                                               int preferSystemMemory);
void ReleaseDirectDraw(DisplayState& display);
// Writes `displayReport` after the set-up: the two results of InitDirectDraw and
// CreateMainSurfaces and the back buffer's size. When both the display object and the back
// buffer exist the report says so; otherwise it names the step that failed instead.
void WriteDisplayReport(DisplayState& display, int initResult, int surfacesResult, int width,
                        int height);
// Releases the til surface, if there is one (at shut-down, before the display object).
void ReleaseImageSurface(DisplayState& display);
