// The decoders' fixture (codec/decode_fixture.h) with the viewer's sink: a headless display
// (display object, no window) whose til surface the decoders draw on, and recorders for progress
// and message boxes, as the viewer decodes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codec/decode_fixture.h"
#include "display/display_state.h"
#include "display/til_surface_sink.h"
#include "platform/ddraw/ddraw.h"
#include "support/recorders.h"
#include "tests/platform/ddraw_test_support.h"
#include "viewer/decode_status.h"

class DecodeTest : public DecodeFixture {
  protected:
    void SetUp() override {
        ASSERT_EQ(faults.Create(nullptr, &display.directDraw), ddraw::DD_OK);
        display.messages = &messages;
    }
    void TearDown() override {
        ReleaseImageSurface(display);
        if (display.directDraw != nullptr) display.directDraw->Release();
        display.directDraw = nullptr;
    }

    // Decodes onto the til surface as the viewer does, showing why when it fails.
    int Decode(RowAlign mode = RowAlign::Offset) {
        TilSurfaceSink sink(display);
        return ShowDecodeStatus(display, DecodeTil(image, sink, progress, mode));
    }
    // Modes by number, as the tables write them; numbers no button gives are kept as they are.
    int Decode(int mode) { return Decode(static_cast<RowAlign>(mode)); }

    // The surface pixel (0x00RRGGBB) at (x, y).
    std::uint32_t Pixel(int x, int y) const override {
        const ddraw::IDirectDrawSurface7* s = display.tilSurface;
        return s->Row(y)[x];
    }
    std::pair<int, int> PictureSize() const override {
        const ddraw::IDirectDrawSurface7* s = display.tilSurface;
        return s != nullptr ? std::make_pair(s->Width(), s->Height()) : std::make_pair(-1, -1);
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const auto& b : messages.boxes) out.push_back(b.caption + "|" + b.text);
        return out;
    }

    ddraw_test::FaultProbe faults;  // the display's: no fault until a test sets one
    DisplayState display;
    ProgressRecorder progress;
    MessageRecorder messages;
};

constexpr char kSurfaceFailed[] = "Open file Error!!!|Can`t creating til surface!";
