#include "platform/ddraw/clipper.h"

#include <new>

#include "platform/ddraw/surface.h"

namespace ddraw {

IDirectDrawClipper* NewClipper(DisplayProbe* probe) {
    return new (std::nothrow) SoftwareClipper(probe);
}

DWORD SoftwareClipper::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

DWORD SoftwareClipper::Release() {
    DWORD left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (probe_ != nullptr) probe_->Released(static_cast<IDirectDrawClipper*>(this), left);
    if (left == 0) delete this;
    return left;
}

void SoftwareClipper::ReleaseInnerReference() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

HRESULT SoftwareClipper::SetHWnd(DWORD, win::HWND window) {
    if (probe_ != nullptr && probe_->faults.clipperSetHWnd) return DDERR_GENERIC;
    window_ = window;
    return DD_OK;
}

}  // namespace ddraw
