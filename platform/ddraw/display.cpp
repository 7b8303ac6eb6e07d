// The display object: it makes surfaces and clippers. Also the process-wide parts of the software
// display: the injected faults, the register of live surfaces and the release hook.
#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "platform/ddraw/clipper.h"
#include "platform/ddraw/surface.h"

namespace ddraw {

namespace {

std::mutex& RegisterLock() {
    static std::mutex lock;
    return lock;
}

std::vector<SoftwareSurface*>& LiveSurfaces() {
    static std::vector<SoftwareSurface*> surfaces;
    return surfaces;
}

ReleaseObserver g_releaseObserver = nullptr;
void* g_releaseContext = nullptr;

class SoftwareDisplay final : public IDirectDraw7 {
  public:
    SoftwareDisplay(Screen* screen, bool keepPixels) : screen_(screen), keepPixels_(keepPixels) {}

    DWORD AddRef() override { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

    DWORD Release() override {
        DWORD left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        detail::ReportRelease(static_cast<IDirectDraw7*>(this), left);
        if (left == 0) delete this;
        return left;
    }

    // Windowed use of the shared screen: nothing is changed, neither the window nor the mode.
    HRESULT SetCooperativeLevel(win::HWND, DWORD) override {
        return InjectedFaults().setCooperativeLevel ? DDERR_GENERIC : DD_OK;
    }

    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override {
        if (desc == nullptr || desc->dwSize != kSurfaceDescSize) return DDERR_INVALIDPARAMS;
        if (InjectedFaults().getDisplayMode) return DDERR_GENERIC;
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
        const Faults& faults = InjectedFaults();
        const DWORD caps = desc->ddsCaps.dwCaps;
        SoftwareSurface* made = nullptr;
        HRESULT result = DD_OK;
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            if (faults.createPrimary) return DDERR_GENERIC;
            // Without a screen (a converter with no window) there is nothing to show on.
            if (screen_ == nullptr) return DDERR_UNSUPPORTED;
            result = SoftwareSurface::Create(SoftwareSurface::Kind::Primary, 0, 0, caps, screen_,
                                             true, &made);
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
            result = SoftwareSurface::Create(SoftwareSurface::Kind::Offscreen,
                                             static_cast<int>(width), static_cast<int>(height),
                                             caps, nullptr, keepPixels_, &made);
        }
        if (result != DD_OK) return result;
        *surface = made;
        return DD_OK;
    }

    HRESULT CreateClipper(DWORD, IDirectDrawClipper** clipper, void* outer) override {
        if (clipper == nullptr) return DDERR_INVALIDPARAMS;
        *clipper = nullptr;
        if (outer != nullptr) return DDERR_INVALIDPARAMS;
        if (InjectedFaults().createClipper) return DDERR_GENERIC;
        IDirectDrawClipper* made = NewClipper();
        if (made == nullptr) return DDERR_OUTOFMEMORY;
        *clipper = made;
        return DD_OK;
    }

  private:
    ~SoftwareDisplay() override = default;

    std::atomic<DWORD> references_{1};
    Screen* screen_;
    bool keepPixels_;
};

}  // namespace

namespace detail {

void TrackSurface(SoftwareSurface* surface) {
    std::lock_guard<std::mutex> hold(RegisterLock());
    LiveSurfaces().push_back(surface);
}

void UntrackSurface(SoftwareSurface* surface) {
    std::lock_guard<std::mutex> hold(RegisterLock());
    std::vector<SoftwareSurface*>& live = LiveSurfaces();
    live.erase(std::remove(live.begin(), live.end(), surface), live.end());
}

void ReportRelease(const void* object, DWORD remaining) {
    if (g_releaseObserver != nullptr) g_releaseObserver(object, remaining, g_releaseContext);
}

}  // namespace detail

Faults& InjectedFaults() {
    static Faults faults;
    return faults;
}

void LoseAllSurfaces() {
    std::lock_guard<std::mutex> hold(RegisterLock());
    for (SoftwareSurface* surface : LiveSurfaces()) surface->MarkLost();
}

void SetReleaseObserver(ReleaseObserver observer, void* context) {
    g_releaseObserver = observer;
    g_releaseContext = context;
}

namespace {
HRESULT CreateDisplay(Screen* screen, bool keepPixels, IDirectDraw7** display) {
    if (display == nullptr) return DDERR_INVALIDPARAMS;
    *display = nullptr;
    if (InjectedFaults().createDisplay) return DDERR_GENERIC;
    IDirectDraw7* made = new (std::nothrow) SoftwareDisplay(screen, keepPixels);
    if (made == nullptr) return DDERR_OUTOFMEMORY;
    *display = made;
    return DD_OK;
}
}  // namespace

HRESULT DirectDrawCreateEx(Screen* screen, IDirectDraw7** display) {
    return CreateDisplay(screen, true, display);
}

HRESULT DirectDrawCreateHeadless(IDirectDraw7** display) {
    return CreateDisplay(nullptr, false, display);
}

}  // namespace ddraw
