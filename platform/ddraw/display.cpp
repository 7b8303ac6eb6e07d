// The display object: it makes surfaces and clippers, and hands them the probe it was made with.
#include <algorithm>
#include <new>

#include "platform/ddraw/clipper.h"
#include "platform/ddraw/surface.h"

namespace ddraw {

namespace {

class SoftwareDisplay final : public IDirectDraw7 {
  public:
    SoftwareDisplay(Screen* screen, DisplayProbe* probe) : screen_(screen), probe_(probe) {}

    DWORD AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

    DWORD Release() override {
        DWORD left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (probe_ != nullptr) probe_->Released(static_cast<IDirectDraw7*>(this), left);
        if (left == 0) delete this;
        return left;
    }

    // Windowed use of the shared screen: nothing is changed, neither the window nor the mode.
    HRESULT SetCooperativeLevel(win::HWND, DWORD) override {
        return probe_ != nullptr && probe_->faults.setCooperativeLevel ? DDERR_GENERIC : DD_OK;
    }

    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override {
        if (desc == nullptr || desc->dwSize != kSurfaceDescSize) return DDERR_INVALIDPARAMS;
        if (probe_ != nullptr && probe_->faults.getDisplayMode) return DDERR_GENERIC;
        win::RECT bounds = screen_ != nullptr ? screen_->Bounds() : win::RECT{};
        desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
        desc->dwWidth = static_cast<DWORD>(std::max(0, bounds.Width()));
        desc->dwHeight = static_cast<DWORD>(std::max(0, bounds.Height()));
        desc->ddsCaps.dwCaps = 0;
        return DD_OK;
    }

    HRESULT CreateSurface(const DDSURFACEDESC2* desc, IDirectDrawSurface7** surface,
                          void* outer) override {
        if (surface == nullptr) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (desc == nullptr || desc->dwSize != kSurfaceDescSize || outer != nullptr ||
            (desc->dwFlags & DDSD_CAPS) == 0) {
            return DDERR_INVALIDPARAMS;
        }
        const Faults faults = probe_ != nullptr ? probe_->faults : Faults{};
        const DWORD caps = desc->ddsCaps.dwCaps;
        SoftwareSurface* made = nullptr;
        HRESULT result = DD_OK;
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            if (faults.createPrimary) return DDERR_GENERIC;
            // Without a screen (a converter with no window) there is nothing to show on.
            if (screen_ == nullptr) return DDERR_UNSUPPORTED;
            result = SoftwareSurface::Create(SoftwareSurface::Kind::Primary, 0, 0, caps, screen_,
                                             probe_, &made);
        } else {
            const bool system = (caps & DDSCAPS_SYSTEMMEMORY) != 0;
            const bool video = (caps & DDSCAPS_VIDEOMEMORY) != 0;
            if ((caps & DDSCAPS_OFFSCREENPLAIN) == 0 || (system && video) ||
                (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) {
                return DDERR_INVALIDPARAMS;
            }
            if (system && faults.createSystemMemory) return DDERR_OUTOFMEMORY;
            if (video && faults.createVideoMemory) return DDERR_OUTOFVIDEOMEMORY;
            if (!system && !video && faults.createOffscreen) return DDERR_OUTOFMEMORY;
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
                                        static_cast<int>(height), caps, nullptr, probe_, &made);
        }
        if (result != DD_OK) return result;
        *surface = made;
        return DD_OK;
    }

    HRESULT CreateClipper(DWORD, IDirectDrawClipper** clipper, void* outer) override {
        if (clipper == nullptr) return DDERR_INVALIDPARAMS;
        *clipper = nullptr;
        if (outer != nullptr) return DDERR_INVALIDPARAMS;
        if (probe_ != nullptr && probe_->faults.createClipper) return DDERR_GENERIC;
        IDirectDrawClipper* made = NewClipper(probe_);
        if (made == nullptr) return DDERR_OUTOFMEMORY;
        *clipper = made;
        return DD_OK;
    }

  private:
    ~SoftwareDisplay() override = default;

    std::atomic<DWORD> references_{1};
    Screen* screen_;
    DisplayProbe* probe_;
};

}  // namespace

HRESULT DirectDrawCreateEx(Screen* screen, IDirectDraw7** display, DisplayProbe* probe) {
    if (display == nullptr) return DDERR_INVALIDPARAMS;
    *display = nullptr;
    if (probe != nullptr && probe->faults.createDisplay) return DDERR_GENERIC;
    IDirectDraw7* made = new (std::nothrow) SoftwareDisplay(screen, probe);
    if (made == nullptr) return DDERR_OUTOFMEMORY;
    *display = made;
    return DD_OK;
}

}  // namespace ddraw
