/*
 * Makes clippers and counts their references; SetHWnd only records the window and ignores its
 * flags.
 */
#include "platform/ddraw/clipper.h"

#include <new>

#include "platform/ddraw/surface.h"

namespace ddraw {

IDirectDrawClipper* NewClipper() { return new (std::nothrow) SoftwareClipper(); }

DWORD SoftwareClipper::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

DWORD SoftwareClipper::Release() {
    DWORD left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // The count starts at one, so the Release matching creation and every AddRef deletes the
    // clipper.
    if (left == 0) delete this;
    return left;
}

HRESULT SoftwareClipper::SetHWnd(DWORD, win::HWND window) {
    window_ = window;
    return DD_OK;
}

}  // namespace ddraw
