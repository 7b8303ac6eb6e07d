// A headless display (display object, no window) with recorders for progress and message boxes,
// an image state, and a temporary folder for the .til files the tests build.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/til_surface_sink.h"
#include "platform/ddraw/ddraw.h"
#include "support/recorders.h"
#include "support/til_builder.h"
#include "tests/platform/ddraw_test_support.h"
#include "til/decoders.h"
#include "til/til_header.h"
#include "til/til_image.h"
#include "viewer/decode_status.h"

class DecodeTest : public ::testing::Test {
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

    // Writes the file, opens it as Open does, and reads its header and kind.
    void Load(const TilBuilder& builder, const std::string& name = "picture.til") {
        Load(builder.Bytes(), name);
    }
    void Load(const std::vector<std::uint8_t>& bytes, const std::string& name = "picture.til") {
        std::string path = dir.Write(name, bytes);
        ASSERT_TRUE(image.tilFile.Open(path.c_str()));
        ReadTilHeader(image);
    }

    // Decodes onto the til surface as the viewer does, showing why when it fails.
    int Decode(RowAlign mode = RowAlign::Offset) {
        TilSurfaceSink sink(display);
        return ShowDecodeStatus(display, DecodeTil(image, sink, progress, mode));
    }
    // Modes by number, as the tables write them; numbers no button gives are kept as they are.
    int Decode(int mode) { return Decode(static_cast<RowAlign>(mode)); }

    // The surface pixel (0x00RRGGBB) at (x, y).
    std::uint32_t Pixel(int x, int y) const {
        const ddraw::IDirectDrawSurface7* s = display.tilSurface;
        return s->Row(y)[x];
    }
    std::uint32_t PaletteColourPixel(int index) const {
        return PixelOf(PaletteColour(image.palette, static_cast<std::uint8_t>(index)));
    }
    // Checks the surface and the index canvas against a picture drawn in characters: a digit is the
    // palette index plotted there, '.' a pixel no row covers (a fresh surface holds 0 there, the
    // canvas 0).
    void ExpectRowPicture(const std::vector<std::string>& rows) const {
        ASSERT_NE(display.tilSurface, nullptr);
        ASSERT_EQ(static_cast<int>(rows.size()), image.imgY);
        ASSERT_EQ(image.indexCanvas.size(),
                  static_cast<std::size_t>(image.imgX) * static_cast<std::size_t>(image.imgY));
        for (int y = 0; y < image.imgY; ++y) {
            ASSERT_EQ(static_cast<int>(rows[y].size()), image.imgX) << "row " << y;
            for (int x = 0; x < image.imgX; ++x) {
                const char c = rows[y][x];
                const int index = c == '.' ? 0 : c - '0';
                const std::uint32_t want = c == '.' ? 0 : PaletteColourPixel(index);
                EXPECT_EQ(Pixel(x, y), want) << "surface at " << x << "," << y;
                EXPECT_EQ(image.indexCanvas[static_cast<std::size_t>(y) * image.imgX + x], index)
                    << "canvas at " << x << "," << y;
            }
        }
    }
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (const auto& b : messages.boxes) out.push_back(b.caption + "|" + b.text);
        return out;
    }

    TempDir dir;
    TilImage image;
    ddraw_test::FaultProbe faults;  // the display's: no fault until a test sets one
    DisplayState display;
    ProgressRecorder progress;
    MessageRecorder messages;
};

constexpr char kSurfaceFailed[] = "Open file Error!!!|Can`t creating til surface!";
