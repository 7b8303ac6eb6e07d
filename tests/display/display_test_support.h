// Helpers for the display tests: a viewer whose display object releases are written into the
// platform's log (so their order against timers and message boxes shows), and pictures painted
// onto image surfaces through their device context.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "display/display_state.h"
#include "tests/platform/ddraw_test_support.h"
#include "tests/support/viewer_fixture.h"

namespace display_test {

using ddraw_test::FaultProbe;
using ddraw_test::PictureAt;

// A viewer whose display objects, once named, log "release <name> <count left>" into the
// platform's log whenever a caller releases them.
struct DisplayHarness : ViewerHarness {
    std::map<const void*, std::string> names;

    DisplayHarness() {
        faults.onRelease = [this](const void* object, ddraw::DWORD remaining) {
            auto it = names.find(object);
            std::string name = it != names.end() ? it->second : "unnamed";
            platform.log.push_back("release " + name + " " + std::to_string(remaining));
        };
    }
    ~DisplayHarness() { faults.onRelease = nullptr; }

    DisplayState& Display() { return dialog.commands.display; }

    // Names the display objects that exist now.
    void NameDisplayObjects() {
        DisplayState& d = Display();
        if (d.directDraw != nullptr) names[d.directDraw] = "display";
        if (d.primarySurface != nullptr) names[d.primarySurface] = "primary";
        if (d.backBuffer != nullptr) names[d.backBuffer] = "backbuffer";
        if (d.clipper != nullptr) names[d.clipper] = "clipper";
        if (d.tilSurface != nullptr) names[d.tilSurface] = "tilsurface";
    }
};

// Gives `display` a til surface of width x height painted by `paint(x, y)` (0x00RRGGBB) through
// its device context, as a decoder does, and marks the picture loaded.
inline void LoadPicture(DisplayState& display, TilImage& image, int width, int height,
                        const std::function<std::uint32_t(int, int)>& paint) {
    ReleaseImageSurface(display);
    display.tilSurface = CreateImageSurface(display, width, height, 1);
    ASSERT_NE(display.tilSurface, nullptr);
    ddraw::DeviceContext* dc = nullptr;
    ASSERT_EQ(display.tilSurface->GetDC(&dc), ddraw::DD_OK);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = dc->Row(y);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < width; ++x) row[x] = paint(x, y);
    }
    ASSERT_EQ(display.tilSurface->ReleaseDC(dc), ddraw::DD_OK);
    image.imgX = width;
    image.imgY = height;
    display.loaded = 1;
}

}  // namespace display_test
