// The display a test makes, with faults it can inject, surfaces it can lose and every release a
// caller makes heard: a screen (ddraw::Screen) whose CreateDisplay hands out the real software
// display wrapped in objects of the tests' own. Each wrapper fails the operations the faults in
// force name, keeps a lost flag of its own (IsLost, the blits and GetDC then fail with
// DDERR_SURFACELOST until Restore; the surface keeps its pixels), and passes everything else on
// to the real object. The screen it shows on is `shown` (none: a display without a screen).
//
//   FaultProbe faults(&platform);   // the platform's screen, seen through the probe
//   display.screen = &faults;       // InitDirectDraw makes its display object here
//   faults->copy = true;            // copying blits fail from now on
//   faults.LoseAllSurfaces();
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/screen.h"

namespace ddraw_test {

// The faults a test injects. Each makes the named operation fail with a failure code.
struct Faults {
    bool createDisplay = false;  // CreateDisplay
    bool setCooperativeLevel = false;
    bool getDisplayMode = false;
    bool createPrimary = false;       // CreateSurface of the primary surface
    // Off-screen here means DDSCAPS_OFFSCREENPLAIN with both width and height given; with both
    // memory kinds set, none of these three flags applies.
    bool createOffscreen = false;     // CreateSurface of an off-screen surface with no memory kind
    bool createSystemMemory = false;  // ... asked for in system memory
    bool createVideoMemory = false;   // ... asked for in video memory
    bool createClipper = false;
    bool clipperSetHWnd = false;
    bool setClipper = false;
    bool getDC = false;
    bool fill = false;     // colour-fill Blt
    bool copy = false;     // copying Blt and BltFast
    // A surface that is not lost is restored as usual even with this flag set.
    bool restore = false;  // Restore leaves a lost surface lost

    // True when any of the fourteen flags is set.
    bool Any() const {
        return createDisplay || setCooperativeLevel || getDisplayMode || createPrimary ||
               createOffscreen || createSystemMemory || createVideoMemory || createClipper ||
               clipperSetHWnd || setClipper || getDC || fill || copy || restore;
    }
};

// Declared ahead for Counted::Drop, whose body follows the probe's definition at the end of the
// file.
class FaultProbe;

namespace detail {

// A reference count whose callers' releases the probe hears; references that the wrappers hold
// on one another are taken and given back without a word.
template <class Self>
class Counted {
  public:
    // HoldInner and ReleaseInner move the same count as AddRef and Release but never call the
    // probe. A surface uses them for its attached clipper, and ReleaseInner deletes the object on
    // the last reference, as Drop does.
    void HoldInner() { references_.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseInner() {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete static_cast<Self*>(this);
    }

  protected:
    // Returns the count after the increment, as AddRef reports it.
    ddraw::DWORD Add() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ddraw::DWORD Drop(FaultProbe& probe, const void* object);

  private:
    // Starts at 1, the reference handed to whoever called Create, CreateSurface or CreateClipper.
    std::atomic<ddraw::DWORD> references_{1};
};

}  // namespace detail

// Wraps a real clipper and owns one reference to it, given back in the destructor; only SetHWnd
// can be failed, by clipperSetHWnd.
class FaultyClipper final : public ddraw::IDirectDrawClipper,
                            public detail::Counted<FaultyClipper> {
  public:
    FaultyClipper(FaultProbe& probe, ddraw::IDirectDrawClipper* inner)
        : probe_(probe), inner_(inner) {}
    ddraw::DWORD AddRef() override { return Add(); }
    // The object reported to onRelease is the interface pointer the caller holds, not the address
    // of the Counted base.
    ddraw::DWORD Release() override { return Drop(probe_, static_cast<IDirectDrawClipper*>(this)); }
    ddraw::HRESULT SetHWnd(ddraw::DWORD flags, win::HWND window) override;
    win::HWND Window() const override { return inner_->Window(); }
    // The real clipper, which FaultySurface::SetClipper hands to the real surface in place of this
    // wrapper.
    ddraw::IDirectDrawClipper* Inner() const { return inner_; }
    ~FaultyClipper() override { inner_->Release(); }

  private:
    FaultProbe& probe_;
    ddraw::IDirectDrawClipper* inner_;
};

// Wraps a real surface and owns one reference to it. It is on the probe's live list from
// construction to destruction, so LoseAllSurfaces can reach it. Size, caps, rows and version come
// straight from the real surface, which is why pixels outlast a loss.
class FaultySurface final : public ddraw::IDirectDrawSurface7,
                            public detail::Counted<FaultySurface> {
  public:
    FaultySurface(FaultProbe& probe, ddraw::IDirectDrawSurface7* inner);
    ~FaultySurface() override;

    ddraw::DWORD AddRef() override { return Add(); }
    ddraw::DWORD Release() override {
        return Drop(probe_, static_cast<IDirectDrawSurface7*>(this));
    }
    ddraw::HRESULT Blt(const win::RECT* destRect, ddraw::IDirectDrawSurface7* source,
                       const win::RECT* sourceRect, ddraw::DWORD flags,
                       const ddraw::DDBLTFX* fx) override;
    ddraw::HRESULT BltFast(int x, int y, ddraw::IDirectDrawSurface7* source,
                           const win::RECT* sourceRect, ddraw::DWORD flags) override;
    ddraw::HRESULT IsLost() override;
    ddraw::HRESULT Restore() override;
    ddraw::HRESULT GetDC(ddraw::DeviceContext** dc) override;
    ddraw::HRESULT ReleaseDC(ddraw::DeviceContext* dc) override { return inner_->ReleaseDC(dc); }
    ddraw::HRESULT SetClipper(ddraw::IDirectDrawClipper* clipper) override;
    ddraw::HRESULT GetSurfaceDesc(ddraw::DDSURFACEDESC2* desc) override {
        return inner_->GetSurfaceDesc(desc);
    }
    int Width() const override { return inner_->Width(); }
    int Height() const override { return inner_->Height(); }
    ddraw::DWORD Caps() const override { return inner_->Caps(); }
    std::uint32_t* Row(int y) override { return inner_->Row(y); }
    const std::uint32_t* Row(int y) const override {
        return static_cast<const ddraw::IDirectDrawSurface7*>(inner_)->Row(y);
    }
    std::uint64_t Version() const override { return inner_->Version(); }

    // Set by LoseAllSurfaces and cleared by Restore; atomic, so it is read and written without the
    // probe's lock.
    std::atomic<bool> lost{false};

  private:
    FaultProbe& probe_;
    ddraw::IDirectDrawSurface7* inner_;
    // The reference is taken in SetClipper and given back when another clipper replaces it, or in
    // the destructor.
    FaultyClipper* clipper_ = nullptr;  // held while attached
};

// Wraps a real display object and owns one reference to it; every surface and clipper it makes is
// wrapped with the same probe.
class FaultyDisplay final : public ddraw::IDirectDraw7, public detail::Counted<FaultyDisplay> {
  public:
    FaultyDisplay(FaultProbe& probe, ddraw::IDirectDraw7* inner) : probe_(probe), inner_(inner) {}
    ~FaultyDisplay() override { inner_->Release(); }
    ddraw::DWORD AddRef() override { return Add(); }
    ddraw::DWORD Release() override { return Drop(probe_, static_cast<IDirectDraw7*>(this)); }
    ddraw::HRESULT SetCooperativeLevel(win::HWND window, ddraw::DWORD flags) override;
    ddraw::HRESULT GetDisplayMode(ddraw::DDSURFACEDESC2* desc) override;
    ddraw::HRESULT CreateSurface(const ddraw::DDSURFACEDESC2* desc,
                                 ddraw::IDirectDrawSurface7** surface, void* outer) override;
    ddraw::HRESULT CreateClipper(ddraw::DWORD flags, ddraw::IDirectDrawClipper** clipper,
                                 void* outer) override;

  private:
    FaultProbe& probe_;
    ddraw::IDirectDraw7* inner_;
};

class FaultProbe : public ddraw::Screen {
  public:
    // Not copyable: every wrapper keeps a reference to this probe and calls it up to its
    // destructor, so the probe must outlive them all.
    explicit FaultProbe(ddraw::Screen* screen = nullptr) : shown(screen) {}
    FaultProbe(const FaultProbe&) = delete;
    FaultProbe& operator=(const FaultProbe&) = delete;

    // The faults in force (`*probe`, `probe->copy = true`), read at each operation.
    Faults faults;
    // Hears every release a caller makes, with the references left.
    std::function<void(const void* object, ddraw::DWORD remaining)> onRelease;
    // The screen the display's primary surface draws on; none: a display without a screen.
    ddraw::Screen* shown = nullptr;

    Faults& operator*() { return faults; }
    Faults* operator->() { return &faults; }

    // A display object drawing on `screen`, wrapped; fails with createDisplay.
    ddraw::HRESULT Create(ddraw::Screen* screen, ddraw::IDirectDraw7** display) {
        // With nowhere to put a result, the real factory gets the call unchanged and its answer is
        // returned, even with createDisplay set.
        if (display == nullptr) return ddraw::DirectDrawCreateEx(screen, display);
        *display = nullptr;
        // The out-pointer is already cleared, so a faulted call leaves it null.
        if (faults.createDisplay) return ddraw::DDERR_GENERIC;
        ddraw::IDirectDraw7* real = nullptr;
        const ddraw::HRESULT result = ddraw::DirectDrawCreateEx(screen, &real);
        if (result != ddraw::DD_OK) return result;
        *display = new FaultyDisplay(*this, real);
        return ddraw::DD_OK;
    }

    // Marks every live surface of the display as lost, as a lost device would.
    void LoseAllSurfaces() {
        // The lock keeps surfaces from leaving live_ while the loop walks it.
        std::lock_guard<std::mutex> hold(lock_);
        // Only the wrappers' flags change; the real surfaces and their pixels are untouched.
        for (FaultySurface* surface : live_) surface->lost.store(true, std::memory_order_relaxed);
    }

    // ---- ddraw::Screen: the shown screen's, and a display made through the probe.
    std::int32_t CreateDisplay(ddraw::IDirectDraw7** display) override {
        return Create(shown, display);
    }
    // With no shown screen, bounds and client rects are empty, damage is 0, and ShowPixels drops
    // the pixels.
    win::RECT Bounds() override { return shown != nullptr ? shown->Bounds() : win::RECT{}; }
    win::RECT ClientRectOnScreen(win::HWND window) override {
        return shown != nullptr ? shown->ClientRectOnScreen(window) : win::RECT{};
    }
    std::uint64_t ClientDamage(win::HWND window) override {
        return shown != nullptr ? shown->ClientDamage(window) : 0;
    }
    void ShowPixels(win::HWND window, const win::RECT& area, const std::uint32_t* pixels,
                    int stride) override {
        if (shown != nullptr) shown->ShowPixels(window, area, pixels, stride);
    }

    // For the wrappers.
    void SurfaceMade(FaultySurface* surface) {
        std::lock_guard<std::mutex> hold(lock_);
        live_.push_back(surface);
    }
    void SurfaceGone(FaultySurface* surface) {
        std::lock_guard<std::mutex> hold(lock_);
        live_.erase(std::remove(live_.begin(), live_.end(), surface), live_.end());
    }
    void Released(const void* object, ddraw::DWORD remaining) {
        // Drop calls this before it deletes an object that reached 0, so the pointer is still live
        // inside the callback.
        if (onRelease) onRelease(object, remaining);
    }

  private:
    // Guards live_, which surfaces join in their constructor and leave in their destructor.
    std::mutex lock_;
    std::vector<FaultySurface*> live_;
};

// ---------------------------------------------------------------------------------------------

template <class Self>
ddraw::DWORD detail::Counted<Self>::Drop(FaultProbe& probe, const void* object) {
    // fetch_sub returns the count before the decrement, so 1 is subtracted once more; e.g. 2
    // before the call reports 1 left.
    const ddraw::DWORD left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    probe.Released(object, left);
    // The cast from the Counted base back to Self reaches the whole object before it is deleted.
    if (left == 0) delete static_cast<Self*>(this);
    return left;
}

inline ddraw::HRESULT FaultyClipper::SetHWnd(ddraw::DWORD flags, win::HWND window) {
    if (probe_.faults.clipperSetHWnd) return ddraw::DDERR_GENERIC;
    return inner_->SetHWnd(flags, window);
}

inline FaultySurface::FaultySurface(FaultProbe& probe, ddraw::IDirectDrawSurface7* inner)
    : probe_(probe), inner_(inner) {
    // Registered before any caller has it, so LoseAllSurfaces can mark it from the start.
    probe_.SurfaceMade(this);
}

inline FaultySurface::~FaultySurface() {
    // Leaves the live list first so LoseAllSurfaces no longer reaches it, then gives back the real
    // surface and the clipper reference taken in SetClipper.
    probe_.SurfaceGone(this);
    inner_->Release();
    if (clipper_ != nullptr) clipper_->ReleaseInner();
}

inline ddraw::HRESULT FaultySurface::Blt(const win::RECT* destRect,
                                         ddraw::IDirectDrawSurface7* source,
                                         const win::RECT* sourceRect, ddraw::DWORD flags,
                                         const ddraw::DDBLTFX* fx) {
    // Loss and the fill fault are checked only for a fill with a DDBLTFX of the right size; any
    // other fill goes to the real surface unchecked. On either fill path the source argument is
    // not passed on.
    if (flags & ddraw::DDBLT_COLORFILL) {
        if (fx != nullptr && fx->dwSize == ddraw::kBltFxSize) {
            if (lost) return ddraw::DDERR_SURFACELOST;
            if (probe_.faults.fill) return ddraw::DDERR_GENERIC;
        }
        return inner_->Blt(destRect, nullptr, sourceRect, flags, fx);
    }
    // No source and no fill: the real surface gets the call as it is, with neither loss nor the
    // copy fault checked.
    if (source == nullptr) return inner_->Blt(destRect, nullptr, sourceRect, flags, fx);
    // The source must be a FaultySurface, whose inner surface is what the real Blt gets; any other
    // surface yields DDERR_INVALIDPARAMS.
    auto* from = dynamic_cast<FaultySurface*>(source);
    if (from == nullptr) return ddraw::DDERR_INVALIDPARAMS;
    // Loss of either surface comes before the copy fault, so DDERR_SURFACELOST wins when both
    // apply.
    if (lost || from->lost) return ddraw::DDERR_SURFACELOST;
    if (probe_.faults.copy) return ddraw::DDERR_GENERIC;
    return inner_->Blt(destRect, from->inner_, sourceRect, flags, fx);
}

// Follows Blt's copy path: a null source is passed straight on, any source that is not a
// FaultySurface is refused, then loss and the copy fault are checked.
inline ddraw::HRESULT FaultySurface::BltFast(int x, int y, ddraw::IDirectDrawSurface7* source,
                                             const win::RECT* sourceRect, ddraw::DWORD flags) {
    if (source == nullptr) return inner_->BltFast(x, y, nullptr, sourceRect, flags);
    auto* from = dynamic_cast<FaultySurface*>(source);
    if (from == nullptr) return ddraw::DDERR_INVALIDPARAMS;
    if (lost || from->lost) return ddraw::DDERR_SURFACELOST;
    if (probe_.faults.copy) return ddraw::DDERR_GENERIC;
    return inner_->BltFast(x, y, from->inner_, sourceRect, flags);
}

inline ddraw::HRESULT FaultySurface::IsLost() {
    // The wrapper's flag decides first; when it is clear, the real surface's answer stands.
    return lost ? ddraw::DDERR_SURFACELOST : inner_->IsLost();
}

inline ddraw::HRESULT FaultySurface::Restore() {
    // Only a lost surface is held back by the restore fault; otherwise the flag is cleared and the
    // real Restore still runs, its result returned.
    if (lost && probe_.faults.restore) return ddraw::DDERR_GENERIC;
    lost = false;
    return inner_->Restore();
}

inline ddraw::HRESULT FaultySurface::GetDC(ddraw::DeviceContext** dc) {
    // Primary surfaces and a null out-pointer go straight to the real GetDC, so loss and the getDC
    // fault reach only non-primary surfaces.
    if (dc != nullptr && (Caps() & ddraw::DDSCAPS_PRIMARYSURFACE) == 0) {
        *dc = nullptr;
        if (lost) return ddraw::DDERR_SURFACELOST;
        if (probe_.faults.getDC) return ddraw::DDERR_GENERIC;
    }
    return inner_->GetDC(dc);
}

inline ddraw::HRESULT FaultySurface::SetClipper(ddraw::IDirectDrawClipper* clipper) {
    // The fault comes before any argument check, so even detaching with null fails while
    // setClipper is set.
    if (probe_.faults.setClipper) return ddraw::DDERR_GENERIC;
    FaultyClipper* attached = nullptr;
    if (clipper != nullptr) {
        // Only a FaultyClipper can be attached, since the real surface is given its inner clipper.
        attached = dynamic_cast<FaultyClipper*>(clipper);
        if (attached == nullptr) return ddraw::DDERR_INVALIDPARAMS;
    }
    const ddraw::HRESULT result =
        inner_->SetClipper(attached != nullptr ? attached->Inner() : nullptr);
    // clipper_ changes only after the real surface accepted the change.
    if (result != ddraw::DD_OK) return result;
    // The new clipper is held before the old one is let go, so setting the clipper already
    // attached never drops its count to 0 in between.
    if (attached != nullptr) attached->HoldInner();
    if (clipper_ != nullptr) clipper_->ReleaseInner();
    clipper_ = attached;
    return ddraw::DD_OK;
}

inline ddraw::HRESULT FaultyDisplay::SetCooperativeLevel(win::HWND window, ddraw::DWORD flags) {
    if (probe_.faults.setCooperativeLevel) return ddraw::DDERR_GENERIC;
    return inner_->SetCooperativeLevel(window, flags);
}

inline ddraw::HRESULT FaultyDisplay::GetDisplayMode(ddraw::DDSURFACEDESC2* desc) {
    // Only a description of the right size meets the getDisplayMode fault; anything else gets the
    // real object's answer.
    if (desc != nullptr && desc->dwSize == ddraw::kSurfaceDescSize &&
        probe_.faults.getDisplayMode) {
        return ddraw::DDERR_GENERIC;
    }
    return inner_->GetDisplayMode(desc);
}

inline ddraw::HRESULT FaultyDisplay::CreateSurface(const ddraw::DDSURFACEDESC2* desc,
                                                   ddraw::IDirectDrawSurface7** surface,
                                                   void* outer) {
    using namespace ddraw;
    // Cleared first so every failure, faulted or from the real object, leaves a null surface.
    if (surface != nullptr) *surface = nullptr;
    // Faults apply only to a well-formed request: a result pointer, a description of the right
    // size with DDSD_CAPS, and no outer object. Anything else goes to the real object.
    const bool valid = surface != nullptr && desc != nullptr && desc->dwSize == kSurfaceDescSize &&
                       outer == nullptr && (desc->dwFlags & DDSD_CAPS) != 0;
    if (valid) {
        const DWORD caps = desc->ddsCaps.dwCaps;
        const Faults& f = probe_.faults;
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            if (f.createPrimary) return DDERR_GENERIC;
        } else {
            const bool system = (caps & DDSCAPS_SYSTEMMEMORY) != 0;
            const bool video = (caps & DDSCAPS_VIDEOMEMORY) != 0;
            // E.g. OFFSCREENPLAIN|SYSTEMMEMORY with width and height meets createSystemMemory; the
            // same request without DDSD_HEIGHT, or with VIDEOMEMORY added, meets none of the three
            // flags.
            const bool asked =
                (caps & DDSCAPS_OFFSCREENPLAIN) != 0 && !(system && video) &&
                (desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) == (DDSD_WIDTH | DDSD_HEIGHT);
            if (asked && system && f.createSystemMemory) return DDERR_OUTOFMEMORY;
            if (asked && video && f.createVideoMemory) return DDERR_OUTOFVIDEOMEMORY;
            if (asked && !system && !video && f.createOffscreen) return DDERR_OUTOFMEMORY;
        }
    }
    IDirectDrawSurface7* made = nullptr;
    // A null surface pointer reaches the real object as null, so its own answer is returned.
    const HRESULT result = inner_->CreateSurface(desc, surface != nullptr ? &made : nullptr, outer);
    if (result != DD_OK) return result;
    *surface = new FaultySurface(probe_, made);
    return DD_OK;
}

inline ddraw::HRESULT FaultyDisplay::CreateClipper(ddraw::DWORD flags,
                                                   ddraw::IDirectDrawClipper** clipper,
                                                   void* outer) {
    if (clipper != nullptr) *clipper = nullptr;
    // As in CreateSurface, the fault applies only when there is a result pointer and no outer
    // object.
    if (clipper != nullptr && outer == nullptr && probe_.faults.createClipper) {
        return ddraw::DDERR_GENERIC;
    }
    ddraw::IDirectDrawClipper* made = nullptr;
    const ddraw::HRESULT result =
        inner_->CreateClipper(flags, clipper != nullptr ? &made : nullptr, outer);
    if (result != ddraw::DD_OK) return result;
    *clipper = new FaultyClipper(probe_, made);
    return ddraw::DD_OK;
}

}  // namespace ddraw_test
