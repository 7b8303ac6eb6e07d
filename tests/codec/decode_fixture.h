// The decoders' fixture, one for every test that decodes a built .til file: the file is written
// into a temporary folder, opened and its header read as Open does, and what a decoder made is
// checked against a picture drawn in characters. A test class says where the picture went
// (Pixel) and how big it came out (PictureSize); CodecDecodeTest below decodes into the codec's
// own PixelBufferSink with the progress written down, nothing of the viewer involved (the
// viewer's variant, onto the til surface, is tests/til/decode_fixture.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/til_builder.h"
#include "til/decoders.h"
#include "til/pixel_sink.h"
#include "til/progress.h"
#include "til/til_header.h"
#include "til/til_image.h"

class DecodeFixture : public ::testing::Test {
  protected:
    // Writes the file, opens it as Open does, and reads its header and kind.
    void Load(const TilBuilder& builder, const std::string& name = "picture.til") {
        Load(builder.Bytes(), name);
    }
    void Load(const std::vector<std::uint8_t>& bytes, const std::string& name = "picture.til") {
        std::string path = dir.Write(name, bytes);
        ASSERT_TRUE(image.tilFile.Open(path.c_str()));
        ReadTilHeader(image);
    }

    // The decoded picture's pixel (0x00RRGGBB) at (x, y), and its size (-1 x -1: none made).
    virtual std::uint32_t Pixel(int x, int y) const = 0;
    virtual std::pair<int, int> PictureSize() const = 0;

    std::uint32_t PaletteColourPixel(int index) const {
        return PixelOf(PaletteColour(image.palette, static_cast<std::uint8_t>(index)));
    }
    // Checks the picture and the index canvas against a picture drawn in characters: a digit is
    // the palette index plotted there, '.' a pixel no row covers (a fresh picture holds 0 there,
    // the canvas 0).
    void ExpectRowPicture(const std::vector<std::string>& rows) const {
        ASSERT_EQ(PictureSize(), std::make_pair(image.imgX, image.imgY));
        ASSERT_EQ(static_cast<int>(rows.size()), image.imgY);
        ASSERT_EQ(image.indexCanvas.size(),
                  static_cast<std::size_t>(image.imgX) * static_cast<std::size_t>(image.imgY));
        for (int y = 0; y < image.imgY; ++y) {
            ASSERT_EQ(static_cast<int>(rows[y].size()), image.imgX) << "row " << y;
            for (int x = 0; x < image.imgX; ++x) {
                const char c = rows[y][x];
                const int index = c == '.' ? 0 : c - '0';
                const std::uint32_t want = c == '.' ? 0 : PaletteColourPixel(index);
                EXPECT_EQ(Pixel(x, y), want) << "picture at " << x << "," << y;
                EXPECT_EQ(image.indexCanvas[static_cast<std::size_t>(y) * image.imgX + x], index)
                    << "canvas at " << x << "," << y;
            }
        }
    }

    TempDir dir;
    TilImage image;
};

// The progress a decoder reports, one line a call: "range 0 HIGH", "pos P".
class ProgressLog final : public Progress {
  public:
    void SetRange(std::int64_t high) override {
        lines.push_back("range 0 " + std::to_string(high));
    }
    void SetPosition(std::uint64_t position) override {
        lines.push_back("pos " + std::to_string(position));
    }
    std::vector<std::string> lines;
};

class CodecDecodeTest : public DecodeFixture {
  protected:
    // Decodes the file's kind in `mode` into the sink.
    StatusCode Decode(RowAlign mode = RowAlign::Offset) {
        return DecodeTil(image, sink, progress, mode).code();
    }
    // Modes by number, as the tables write them; numbers no button gives are kept as they are.
    StatusCode Decode(int mode) { return Decode(static_cast<RowAlign>(mode)); }

    std::uint32_t Pixel(int x, int y) const override { return sink.At(x, y); }
    std::pair<int, int> PictureSize() const override { return {sink.width(), sink.height()}; }

    PixelBufferSink sink;
    ProgressLog progress;
};
