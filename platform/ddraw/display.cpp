// The display object: it makes surfaces and clippers.
#include <algorithm>
#include <new>

#include "platform/ddraw/clipper.h"
#include "platform/ddraw/surface.h"

namespace ddraw {

namespace {

// The display object DirectDrawCreateEx hands out. It keeps the screen pointer, which may be null,
// and passes it to each primary surface it makes. Off-screen surfaces get no screen.
class SoftwareDisplay final : public IDirectDraw7 {
  public:
    explicit SoftwareDisplay(Screen* screen) : screen_(screen) {}

    DWORD AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

    // The thread whose decrement reaches zero deletes the object. acq_rel ordering makes the other
    // threads' earlier writes visible to it before the delete. The returned count is the number of
    // references left, 0 once the object is gone.
    DWORD Release() override {
        DWORD left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    // Windowed use of the shared screen: nothing is changed, neither the window nor the mode.
    HRESULT SetCooperativeLevel(win::HWND, DWORD) override { return DD_OK; }

    // Without a screen the mode reads as 0 x 0. A negative width or height from Bounds is clamped
    // to 0, so the casts to DWORD never wrap.
    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override {
        if (desc == nullptr || desc->dwSize != kSurfaceDescSize) return DDERR_INVALIDPARAMS;
        win::RECT bounds = screen_ != nullptr ? screen_->Bounds() : win::RECT{};
        desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
        desc->dwWidth = static_cast<DWORD>(std::max(0, bounds.Width()));
        desc->dwHeight = static_cast<DWORD>(std::max(0, bounds.Height()));
        desc->ddsCaps.dwCaps = 0;
        return DD_OK;
    }

    HRESULT CreateSurface(const DDSURFACEDESC2* desc, IDirectDrawSurface7** surface,
                          void* outer) override {
        // The out pointer is cleared before the other checks, so every later failure leaves the
        // caller holding null.
        if (surface == nullptr) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (desc == nullptr || desc->dwSize != kSurfaceDescSize || outer != nullptr ||
            (desc->dwFlags & DDSD_CAPS) == 0) {
            return DDERR_INVALIDPARAMS;
        }
        const DWORD caps = desc->ddsCaps.dwCaps;
        SoftwareSurface* made = nullptr;
        HRESULT result = DD_OK;
        // A primary surface asks the screen for its size on every query, so the descriptor's width
        // and height are not read here and 0 is passed for both.
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            // Without a screen (a converter with no window) there is nothing to show on.
            if (screen_ == nullptr) return DDERR_UNSUPPORTED;
            result =
                SoftwareSurface::Create(SoftwareSurface::Kind::Primary, 0, 0, caps, screen_, &made);
        } else {
            const bool system = (caps & DDSCAPS_SYSTEMMEMORY) != 0;
            const bool video = (caps & DDSCAPS_VIDEOMEMORY) != 0;
            // An off-screen surface must ask for OFFSCREENPLAIN and give both sizes. It may name
            // system or video memory, but not both.
            if ((caps & DDSCAPS_OFFSCREENPLAIN) == 0 || (system && video) ||
                (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) {
                return DDERR_INVALIDPARAMS;
            }
            // Widened to 64 bits so the product below cannot wrap. For example, 65536 x 65536 is
            // 2^32, which would come out as 0 in 32 bits.
            const std::uint64_t width = desc->dwWidth;
            const std::uint64_t height = desc->dwHeight;
            // A hostile size is refused before any memory is asked for. Each side is bounded
            // too, so an empty surface of absurd width still has sizes that fit an int.
            if (width > kMaxSurfacePixels || height > kMaxSurfacePixels ||
                width * height > kMaxSurfacePixels) {
                return DDERR_OUTOFMEMORY;
            }
            result =
                SoftwareSurface::Create(SoftwareSurface::Kind::Offscreen, static_cast<int>(width),
                                        static_cast<int>(height), caps, nullptr, &made);
        }
        if (result != DD_OK) return result;
        *surface = made;
        return DD_OK;
    }

    // The flags are ignored. Aggregation through `outer` is refused.
    HRESULT CreateClipper(DWORD, IDirectDrawClipper** clipper, void* outer) override {
        if (clipper == nullptr) return DDERR_INVALIDPARAMS;
        *clipper = nullptr;
        if (outer != nullptr) return DDERR_INVALIDPARAMS;
        IDirectDrawClipper* made = NewClipper();
        // A null result from NewClipper is reported as out of memory.
        if (made == nullptr) return DDERR_OUTOFMEMORY;
        *clipper = made;
        return DD_OK;
    }

  private:
    // Private, so the object can only end through Release.
    ~SoftwareDisplay() override = default;

    std::atomic<DWORD> references_{1};
    Screen* screen_;
};

}  // namespace

HRESULT DirectDrawCreateEx(Screen* screen, IDirectDraw7** display) {
    if (display == nullptr) return DDERR_INVALIDPARAMS;
    *display = nullptr;
    // nothrow new turns a failed allocation into an HRESULT instead of an exception.
    IDirectDraw7* made = new (std::nothrow) SoftwareDisplay(screen);
    if (made == nullptr) return DDERR_OUTOFMEMORY;
    *display = made;
    return DD_OK;
}

// The default for every Screen: the screen passes itself as the screen that primary surfaces draw
// on.
std::int32_t Screen::CreateDisplay(IDirectDraw7** display) {
    return DirectDrawCreateEx(this, display);
}

}  // namespace ddraw
