// The screen that a primary surface draws on. The window platform implements it: what lands on
// the screen inside a window's client area is what that window shows.
#pragma once

#include <cstdint>

#include "platform/window/win_types.h"

namespace ddraw {

class IDirectDraw7;

class Screen {
  public:
    virtual ~Screen() = default;
    // The whole screen, in screen coordinates.
    virtual win::RECT Bounds() = 0;
    // The client area of `window` in screen coordinates; empty when the window does not exist or
    // shows no client area (minimised).
    virtual win::RECT ClientRectOnScreen(win::HWND window) = 0;
    // Pixels land on the screen in `area` (screen coordinates, already inside Bounds()). With a
    // window given only that window's client area takes them (the caller has clipped to it);
    // with 0 every window of the process whose client area `area` crosses takes its part.
    // `pixels` holds area.Width() x area.Height() values 0x00RRGGBB, `stride` values a row.
    // Grows each time the window lost what it showed in its client area (covered by another
    // window, where the platform keeps no copy of it). A platform that keeps the client pixels
    // itself never loses them and leaves this at 0.
    virtual std::uint64_t ClientDamage(win::HWND /*window*/) { return 0; }
    virtual void ShowPixels(win::HWND window, const win::RECT& area, const std::uint32_t* pixels,
                            int stride) = 0;
    // Makes a display object whose primary surface draws on this screen, as DirectDrawCreateEx
    // does (the result is its HRESULT).
    virtual std::int32_t CreateDisplay(IDirectDraw7** display);
};

}  // namespace ddraw
