// The clipper: it names the window whose client area drawing on the primary surface is limited to.
#pragma once

#include <atomic>

#include "platform/ddraw/ddraw.h"

namespace ddraw {

class SoftwareClipper final : public IDirectDrawClipper {
  public:
    SoftwareClipper() = default;
    DWORD AddRef() override;
    DWORD Release() override;
    HRESULT SetHWnd(DWORD flags, win::HWND window) override;
    win::HWND Window() const override { return window_; }

  private:
    ~SoftwareClipper() override = default;

    std::atomic<DWORD> references_{1};
    win::HWND window_ = 0;
};

// Makes a clipper with one reference.
IDirectDrawClipper* NewClipper();

}  // namespace ddraw
