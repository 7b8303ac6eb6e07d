// Helpers for the software display's tests: a screen that keeps every pixel it is shown, the probe
// through which a test makes a display to inject faults, lose surfaces and hear releases
// (support/fault_probe.h), and small pictures whose pixels all differ.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "support/fault_probe.h"

namespace ddraw_test {

// A screen of its own pixels; windows are client rectangles given by the test.
struct TestScreen : ddraw::Screen {
    win::RECT bounds{0, 0, 64, 48};
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(64 * 48, kUntouched);
    struct Shown {
        win::HWND window;
        win::RECT area;
    };
    std::vector<Shown> shown;
    win::HWND window = 0;  // the one window there is
    win::RECT client{};    // its client area on the screen

    static constexpr std::uint32_t kUntouched = 0x00ABCDEF;

    win::RECT Bounds() override { return bounds; }
    win::RECT ClientRectOnScreen(win::HWND w) override {
        return w == window ? client : win::RECT{};
    }
    void ShowPixels(win::HWND w, const win::RECT& area, const std::uint32_t* from,
                    int stride) override {
        shown.push_back({w, area});
        EXPECT_GE(area.left, bounds.left);
        EXPECT_GE(area.top, bounds.top);
        EXPECT_LE(area.right, bounds.right);
        EXPECT_LE(area.bottom, bounds.bottom);
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                pixels[static_cast<std::size_t>(y) * bounds.right + x] =
                    from[static_cast<std::size_t>(y - area.top) * stride + (x - area.left)];
            }
        }
    }
    std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * bounds.right + x];
    }
};

// A distinct pixel for every position: red counts columns, green counts rows, blue is fixed, so a
// swapped axis, a flipped row or a swapped channel all show.
constexpr std::uint32_t PictureAt(int x, int y) {
    return (static_cast<std::uint32_t>(0x10 + x) << 16) |
           (static_cast<std::uint32_t>(0x20 + y) << 8) | 0x5Au;
}

// Releases a reference when the test ends.
template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* q) : p(q) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p != nullptr) p->Release();
    }
    T* operator->() const { return p; }
    T** out() { return &p; }
    T* get() const { return p; }
};

inline ddraw::DDSURFACEDESC2 OffscreenDesc(ddraw::DWORD width, ddraw::DWORD height,
                                           ddraw::DWORD memory = 0) {
    ddraw::DDSURFACEDESC2 desc{};
    desc.dwSize = ddraw::kSurfaceDescSize;
    desc.dwFlags = ddraw::DDSD_CAPS | ddraw::DDSD_WIDTH | ddraw::DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = ddraw::DDSCAPS_OFFSCREENPLAIN | memory;
    return desc;
}

inline ddraw::DDSURFACEDESC2 PrimaryDesc() {
    ddraw::DDSURFACEDESC2 desc{};
    desc.dwSize = ddraw::kSurfaceDescSize;
    desc.dwFlags = ddraw::DDSD_CAPS;
    desc.ddsCaps.dwCaps = ddraw::DDSCAPS_PRIMARYSURFACE;
    return desc;
}

// Paints PictureAt into every pixel of a surface.
inline void Paint(ddraw::IDirectDrawSurface7* surface) {
    for (int y = 0; y < surface->Height(); ++y) {
        std::uint32_t* row = surface->Row(y);
        for (int x = 0; x < surface->Width(); ++x) row[x] = PictureAt(x, y);
    }
}

inline void PaintWith(ddraw::IDirectDrawSurface7* surface, std::uint32_t value) {
    for (int y = 0; y < surface->Height(); ++y) {
        std::uint32_t* row = surface->Row(y);
        for (int x = 0; x < surface->Width(); ++x) row[x] = value;
    }
}

}  // namespace ddraw_test
