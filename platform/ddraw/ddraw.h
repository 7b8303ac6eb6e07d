// A software display: display object, surfaces of 32-bit pixels, clipper, colour fill, copy and
// nearest-neighbour scaled copy, device contexts. The display logic is written against these
// operations; each returns DD_OK or a failure code, and callers only test against DD_OK.
//
// Pixel format: one 32-bit value a pixel, 0x00RRGGBB. A COLORREF (0x00BBGGRR) given to SetPixel is
// converted to it. Every operation clips to its surfaces: nothing reads or writes outside one.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ddraw/screen.h"
#include "platform/window/win_types.h"
#include "til/caps.h"

namespace ddraw {

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = -2147467259;        // 0x80004005
constexpr HRESULT DDERR_INVALIDPARAMS = -2147024809;  // 0x80070057
constexpr HRESULT DDERR_OUTOFMEMORY = -2147024882;    // 0x8007000E
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = -2005532292;
constexpr HRESULT DDERR_SURFACELOST = -2005532222;
constexpr HRESULT DDERR_NOCLIPPERATTACHED = -2005532244;
constexpr HRESULT DDERR_UNSUPPORTED = -2147467263;  // 0x80004001
constexpr HRESULT DDERR_NOTFOUND = -2147024894;

// Cooperative levels.
constexpr DWORD DDSCL_NORMAL = 0x00000008;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;

// Surface descriptor flags and capabilities.
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;

// Blt flags.
constexpr DWORD DDBLT_COLORFILL = 0x00000400;
constexpr DWORD DDBLT_WAIT = 0x01000000;
constexpr DWORD DDBLTFAST_WAIT = 0x00000010;

constexpr DWORD kSurfaceDescSize = 124;
constexpr DWORD kBltFxSize = 100;

struct DDSCAPS2 {
    DWORD dwCaps = 0;
};

struct DDSURFACEDESC2 {
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwHeight = 0;
    DWORD dwWidth = 0;
    DDSCAPS2 ddsCaps;
};

struct DDBLTFX {
    DWORD dwSize = 0;
    DWORD dwFillColor = 0;
};

class IDirectDrawClipper;

class DeviceContext;

class IDirectDrawSurface7 {
  public:
    virtual ~IDirectDrawSurface7() = default;
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;

    // Colour fill (flags with DDBLT_COLORFILL, no source, `fx` with the raw pixel value) or copy
    // (scaled when the rectangles differ in size). A null rectangle means the whole surface; a
    // rectangle whose right or bottom lies before its left or top is refused with
    // DDERR_INVALIDPARAMS, an empty one copies nothing and succeeds.
    //
    // Scaling is nearest neighbour: destination pixel i of the destination rectangle takes source
    // pixel floor((2i + 1) * sourceSize / (2 * destSize)) of the source rectangle, the one under
    // its centre. The scale is that of the rectangles as given; the copy is then clipped: a
    // destination pixel outside the destination surface (for the primary surface: outside the
    // screen, or outside the clipper window's client area) is not written, and one whose source
    // pixel lies outside the source surface keeps its old value. A copy that runs over an edge is
    // therefore done in part, never refused, and nothing outside either surface is touched.
    virtual HRESULT Blt(const win::RECT* destRect, IDirectDrawSurface7* source,
                        const win::RECT* sourceRect, DWORD flags, const DDBLTFX* fx) = 0;
    // 1:1 copy of sourceRect (null: the whole source) with its top-left pixel at (x, y), clipped
    // as Blt clips.
    virtual HRESULT BltFast(int x, int y, IDirectDrawSurface7* source, const win::RECT* sourceRect,
                            DWORD flags) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT GetDC(DeviceContext** dc) = 0;
    virtual HRESULT ReleaseDC(DeviceContext* dc) = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;

    // Direct access for the software implementation's users: size, memory kind and pixels.
    // An empty surface (width or height 0) has no pixels.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual DWORD Caps() const = 0;
    virtual std::uint32_t* Row(int y) = 0;  // nullptr for the primary surface and empty surfaces
    virtual const std::uint32_t* Row(int y) const = 0;
    // A new stamp on every operation that may change the pixels (fills, copies onto the surface, a
    // device context handed out or given back), so a user can tell "unchanged since" cheaply.
    // Stamps come from one counter for the whole process and never repeat.
    virtual std::uint64_t Version() const = 0;
};

// The drawing context of one surface, valid between GetDC and ReleaseDC.
class DeviceContext {
  public:
    virtual ~DeviceContext() = default;
    // Sets one pixel from a COLORREF; a position outside the surface changes nothing.
    virtual void SetPixel(int x, int y, win::COLORREF colour) = 0;
    // Row pointer for decoders that write a whole row (pixel format above); nullptr outside.
    virtual std::uint32_t* Row(int y) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

class IDirectDrawClipper {
  public:
    virtual ~IDirectDrawClipper() = default;
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;
    virtual HRESULT SetHWnd(DWORD flags, win::HWND window) = 0;
    virtual win::HWND Window() const = 0;
};

class IDirectDraw7 {
  public:
    virtual ~IDirectDraw7() = default;
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;
    virtual HRESULT SetCooperativeLevel(win::HWND window, DWORD flags) = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;
    virtual HRESULT CreateSurface(const DDSURFACEDESC2* desc, IDirectDrawSurface7** surface,
                                  void* outer) = 0;
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer) = 0;
};

// Creates a display object. `screen` is where a primary surface draws; without one no primary
// surface can be made, but off-screen surfaces work.
HRESULT DirectDrawCreateEx(Screen* screen, IDirectDraw7** display);

// The next stamp of the process-wide modification counter.
std::uint64_t NextVersion();

// COLORREF (0x00BBGGRR) to the surfaces' pixel format (0x00RRGGBB).
constexpr std::uint32_t PixelFromColorRef(win::COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

}  // namespace ddraw
