#include "display/frame.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/window/window_platform.h"

using namespace ddraw;

namespace {

constexpr int kClearedSize = 800;  // the back buffer's top-left 800 x 800 pixels are cleared
constexpr int kViewX = 10;         // client point of the view's top-left corner
constexpr int kViewY = 10;
constexpr int kViewWidth = 600;
constexpr int kViewHeight = 480;
constexpr int kScaledFromWidth = 600;  // pictures this wide or wider are scaled into the view

// Sums of two ints saturate instead of overflowing; the display clips what lies outside anyway.
int Saturate(std::int64_t value) {
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

void RestoreIfLost(IDirectDrawSurface7* surface) {
    if (surface->IsLost() != DD_OK) surface->Restore();
}

// The width x height rectangle whose top-left corner is the screen position of client point
// (clientX, clientY); the size of the client area plays no part. Without a window platform client
// points are screen points.
win::RECT WindowRect(win::WindowPlatform* windows, win::HWND window, int clientX, int clientY,
                     int width, int height) {
    win::RECT client{};
    win::POINT corner{clientX, clientY};
    if (windows != nullptr) {
        client = windows->GetClientRect(window);
        corner = windows->ClientToScreen(window, corner);
    }
    win::RECT rect{Saturate(std::int64_t{client.left} + corner.x),
                   Saturate(std::int64_t{client.top} + corner.y),
                   Saturate(std::int64_t{client.right} + corner.x),
                   Saturate(std::int64_t{client.bottom} + corner.y)};
    rect.right = Saturate(std::int64_t{rect.left} + width);
    rect.bottom = Saturate(std::int64_t{rect.top} + height);
    return rect;
}

bool Intact(IDirectDrawSurface7* surface) {
    return surface == nullptr || surface->IsLost() == DD_OK;
}

// The stamp of the frame that would be composed now. It is not valid (never equal to a frame
// before) while a surface is lost, so those frames always run in full.
FrameStamp StampOf(const DisplayState& display, const TilImage& image) {
    FrameStamp stamp;
    stamp.valid =
        Intact(display.backBuffer) && Intact(display.tilSurface) && Intact(display.primarySurface);
    if (!stamp.valid) return stamp;
    stamp.backBuffer = display.backBuffer;
    stamp.backVersion = display.backBuffer->Version();
    stamp.drewPicture = display.loaded == 1 && display.tilSurface != nullptr;
    if (stamp.drewPicture) {
        stamp.tilSurface = display.tilSurface;
        stamp.tilVersion = display.tilSurface->Version();
    }
    stamp.primarySurface = display.primarySurface;
    stamp.imgX = image.imgX;
    stamp.imgY = image.imgY;
    if (display.primarySurface != nullptr) {
        stamp.view = WindowRect(display.windows, display.mainWindow, kViewX, kViewY, kViewWidth,
                                kViewHeight);
        if (display.screen != nullptr) {
            stamp.visible = display.screen->ClientRectOnScreen(display.mainWindow);
            stamp.damage = display.screen->ClientDamage(display.mainWindow);
        }
    }
    return stamp;
}

}  // namespace

void PresentFrame(DisplayState& display, const TilImage& image) {
    if (display.backBuffer == nullptr) return;  // every step needs the back buffer
    // The timers present a frame up to 110 times a second whether or not anything changed. When
    // nothing that the frame reads has changed since the last one, the screen already shows
    // exactly what this frame would compose, so the work is skipped.
    FrameStamp stamp = StampOf(display, image);
    if (stamp.valid && stamp == display.lastFrame) return;

    bool complete = FillSurface(display.backBuffer, kClearedSize, kClearedSize, 0) == 1;
    if (display.loaded == 1 && display.tilSurface != nullptr) {
        const HRESULT copied = DrawSurface(display.backBuffer, display.tilSurface, 0, 0, image.imgX,
                                           image.imgY, image.imgX, image.imgY);
        complete = copied == DD_OK && complete;
    }
    if (display.primarySurface != nullptr) {
        const HRESULT shown =
            image.imgX < kScaledFromWidth
                ? BlitToWindow(display.windows, display.mainWindow, display.primarySurface,
                               display.backBuffer, kViewX, kViewY, 0, 0, kViewWidth, kViewHeight)
                : StretchBlitToWindow(display.windows, display.mainWindow, display.primarySurface,
                                      display.backBuffer, kViewX, kViewY, 0, 0, image.imgX,
                                      image.imgY, kViewWidth, kViewHeight);
        complete = shown == DD_OK && complete;
    }
    // A frame that the display refused in part is not remembered: the screen may not show what
    // it should, so the next tick composes the frame again in full.
    stamp.backVersion = display.backBuffer->Version();
    display.lastFrame = complete ? stamp : FrameStamp{};
}

HRESULT DrawSurface(IDirectDrawSurface7* destination, IDirectDrawSurface7* source, int x, int y,
                    int width, int height, int boundsWidth, int boundsHeight) {
    if (destination == nullptr || source == nullptr) return DD_OK;
    RestoreIfLost(source);
    win::RECT from = ClipSourceRect(boundsWidth, boundsHeight, x, y, width, height);
    // x and y go to the copy as they are, also where the rectangle was cut on the left or top.
    return destination->BltFast(x, y, source, &from, DDBLTFAST_WAIT);
}

win::RECT ClipSourceRect(int boundsWidth, int boundsHeight, int x, int y, int width, int height) {
    win::RECT rect;
    rect.left = x < 0 ? Saturate(-std::int64_t{x}) : 0;
    rect.top = y < 0 ? Saturate(-std::int64_t{y}) : 0;
    rect.right =
        std::int64_t{x} + width < boundsWidth ? width : Saturate(std::int64_t{boundsWidth} - x);
    rect.bottom =
        std::int64_t{y} + height < boundsHeight ? height : Saturate(std::int64_t{boundsHeight} - y);
    return rect;
}

HRESULT BlitToWindow(win::WindowPlatform* windows, win::HWND window, IDirectDrawSurface7* primary,
                     IDirectDrawSurface7* source, int clientX, int clientY, int sourceX,
                     int sourceY, int width, int height) {
    // A scaled copy whose two sizes are equal copies 1:1.
    return StretchBlitToWindow(windows, window, primary, source, clientX, clientY, sourceX, sourceY,
                               width, height, width, height);
}

HRESULT StretchBlitToWindow(win::WindowPlatform* windows, win::HWND window,
                            IDirectDrawSurface7* primary, IDirectDrawSurface7* source, int clientX,
                            int clientY, int sourceX, int sourceY, int sourceWidth,
                            int sourceHeight, int viewWidth, int viewHeight) {
    if (primary == nullptr || source == nullptr) return DD_OK;
    RestoreIfLost(primary);
    RestoreIfLost(source);
    win::RECT from{sourceX, sourceY, Saturate(std::int64_t{sourceX} + sourceWidth),
                   Saturate(std::int64_t{sourceY} + sourceHeight)};
    win::RECT to = WindowRect(windows, window, clientX, clientY, viewWidth, viewHeight);
    // The copy scales when the two sizes differ; the picture's aspect ratio plays no part. It
    // does not wait: a copy that is refused is simply missing from this tick.
    return primary->Blt(&to, source, &from, 0, nullptr);
}

std::optional<win::POINT> PicturePixelAt(const DisplayState& display, const TilImage& image,
                                         int clientX, int clientY) {
    if (display.loaded != 1 || display.tilSurface == nullptr || display.backBuffer == nullptr ||
        display.primarySurface == nullptr) {
        return std::nullopt;
    }
    const std::int64_t viewX = std::int64_t{clientX} - kViewX;
    const std::int64_t viewY = std::int64_t{clientY} - kViewY;
    if (viewX < 0 || viewY < 0 || viewX >= kViewWidth || viewY >= kViewHeight) return std::nullopt;
    std::int64_t x = viewX;
    std::int64_t y = viewY;
    if (image.imgX >= kScaledFromWidth) {
        // The scaled copy takes, for each view pixel, the source pixel under its centre.
        x = (2 * viewX + 1) * image.imgX / (2 * kViewWidth);
        y = (2 * viewY + 1) * image.imgY / (2 * kViewHeight);
    }
    // The picture lands on the back buffer at (0, 0), cut to the sizes of both surfaces; the view
    // copies the back buffer and leaves out what lies past its edge.
    const std::int64_t width = std::min<std::int64_t>(
        {image.imgX, display.tilSurface->Width(), display.backBuffer->Width()});
    const std::int64_t height = std::min<std::int64_t>(
        {image.imgY, display.tilSurface->Height(), display.backBuffer->Height()});
    if (x >= width || y >= height) return std::nullopt;
    return win::POINT{static_cast<int>(x), static_cast<int>(y)};
}
