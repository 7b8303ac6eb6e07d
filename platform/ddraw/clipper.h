// The clipper: it names the window whose client area drawing on the primary surface is limited to.
#pragma once

#include <atomic>

#include "platform/ddraw/ddraw.h"

namespace ddraw {

class SoftwareClipper final : public IDirectDrawClipper {
  public:
    explicit SoftwareClipper(DisplayProbe* probe) : probe_(probe) {}
    DWORD AddRef() override;
    DWORD Release() override;
    HRESULT SetHWnd(DWORD flags, win::HWND window) override;
    win::HWND Window() const override { return window_; }

    // A reference held by a surface the clipper is attached to; given back without telling the
    // release hook, which only hears of the callers' own releases.
    void AddInnerReference() { references_.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseInnerReference();

  private:
    ~SoftwareClipper() override = default;

    std::atomic<DWORD> references_{1};
    DisplayProbe* probe_;  // the display's (a test's seam), or none
    win::HWND window_ = 0;
};

// Makes a clipper with one reference, carrying the display's probe.
IDirectDrawClipper* NewClipper(DisplayProbe* probe);

}  // namespace ddraw
