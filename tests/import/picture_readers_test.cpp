// The PNG and TGA readers: every colour type, bit depth, compression and origin gives the same
// picture; files announcing huge pictures are refused from their header; truncated and corrupt
// files fail with a reason.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

#include "import/picture.h"
#include "support/png_bytes.h"
#include "support/til_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 7 x 5 picture, red on blue with a green pixel at the bottom right, every alpha 255 except
// one pixel 0.
struct Rgba {
    std::uint8_t r, g, b, a;
};
// Pixel (0,0) is tested before the red block, so it comes out blue with alpha 0 rather than red.
// Pixel (6,4) is green, and every other pixel outside x < 2, y < 2 is opaque blue. For example,
// (1,1) gives {255, 0, 0, 255}.
Rgba Expected(std::uint32_t x, std::uint32_t y) {
    if (x == 6 && y == 4) return {0, 255, 0, 255};
    if (x == 0 && y == 0) return {0, 0, 255, 0};
    return x < 2 && y < 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
}

// The picture as RGBA8 rows, or as samples of another layout.
std::vector<Bytes> RgbaRows(int bytesPerSample) {
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < 5; ++y) {
        Bytes row;
        for (std::uint32_t x = 0; x < 7; ++x) {
            const Rgba c = Expected(x, y);
            for (std::uint8_t v : {c.r, c.g, c.b, c.a}) {
                row.push_back(v);
                // At 16 bits each sample is stored as its 8-bit value followed by v ^ 0x5A. The
                // high byte is then the value itself, and the low byte differs from it: 255 gives
                // 0xFF 0xA5. A reader that kept the low byte would not reproduce the picture.
                if (bytesPerSample == 2) row.push_back(static_cast<std::uint8_t>(v ^ 0x5A));
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// Indices 0 (transparent blue), 1 red, 2 blue, 3 green, packed at `bitDepth`.
std::vector<Bytes> IndexRows(int bitDepth) {
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < 5; ++y) {
        // Each row takes ceil(7 * bitDepth / 8) bytes, starting at zero so the indices can be
        // OR-ed in. Depth 2 gives 14 bits in 2 bytes, depth 4 gives 4 bytes, and depth 8 gives 7
        // bytes.
        Bytes row((7 * bitDepth + 7) / 8, 0);
        for (std::uint32_t x = 0; x < 7; ++x) {
            const Rgba c = Expected(x, y);
            // The transparent pixel maps to index 0, red to 1, green to 3 and every other pixel to
            // 2. This mapping matches kPalette's entries.
            const int index = c.a == 0 ? 0 : c.r == 255 ? 1 : c.g == 255 ? 3 : 2;
            const int bit = static_cast<int>(x) * bitDepth;
            // Indices are packed from the most significant bit down. At depth 2, x = 1 gives bit 2
            // and a shift of 8 - 2 - 2 = 4, so it lands in bits 5 and 4 of byte 0.
            row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bitDepth - bit % 8));
        }
        rows.push_back(row);
    }
    return rows;
}

// Entries 0 and 2 are both blue, and only index 0 is used by the transparent pixel. The reader
// must therefore take alpha from the index, not from the colour.
const std::vector<png_color> kPalette = {{0, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};

PictureRead ReadBytes(const Bytes& bytes, bool tga) {
    // The stream reads straight from the vector's buffer in read-only mode. The const_cast only
    // suits fmemopen's non-const parameter.
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    PictureRead read = tga ? ReadTgaPicture(file) : ReadPngPicture(file);
    // The file is closed before returning, so the PictureRead that comes back must not depend on
    // the stream.
    std::fclose(file);
    return read;
}

// With alpha false, every pixel's alpha must read 255 whatever Expected gives.
void ExpectPicture(const PictureRead& read, bool alpha = true) {
    ASSERT_TRUE(read.ok()) << read.reason();
    ASSERT_EQ(read->width, 7u);
    ASSERT_EQ(read->height, 5u);
    for (std::uint32_t y = 0; y < 5; ++y) {
        for (std::uint32_t x = 0; x < 7; ++x) {
            const Rgba want = Expected(x, y);
            // Pixels are addressed row by row, so pixel (x, y) is at y * 7 + x.
            const std::uint64_t i = y * 7 + x;
            const Rgb got = read->ColourAt(i);
            EXPECT_EQ(got, (Rgb{want.r, want.g, want.b})) << x << "," << y;
            EXPECT_EQ(read->AlphaAt(i), alpha ? want.a : 255) << x << "," << y;
        }
    }
}

TEST(PngPictures, EveryColourTypeGivesTheSamePicture) {
    ExpectPicture(ReadBytes(PngBytes(7, 5, 8, PNG_COLOR_TYPE_RGB_ALPHA, RgbaRows(1)), false));
    // 16-bit samples keep their high byte.
    ExpectPicture(ReadBytes(PngBytes(7, 5, 16, PNG_COLOR_TYPE_RGB_ALPHA, RgbaRows(2)), false));
    ExpectPicture(
        ReadBytes(PngBytes(7, 5, 8, PNG_COLOR_TYPE_RGB_ALPHA, RgbaRows(1), {}, {}, true), false));
    for (int depth : {2, 4, 8}) {
        SCOPED_TRACE("indexed, depth " + std::to_string(depth));
        const PictureRead read = ReadBytes(
            PngBytes(7, 5, depth, PNG_COLOR_TYPE_PALETTE, IndexRows(depth), kPalette, {0}), false);
        ExpectPicture(read);
        ASSERT_TRUE(read.ok());
        EXPECT_TRUE(read->indexed);
        // Pixel 1 is (1,0), which is red and so index 1. This checks that the raw index is kept
        // alongside the colour.
        EXPECT_EQ(read->indices[1], 1);  // the indices as stored
    }
}

TEST(PngPictures, GreyBecomesEqualChannels) {
    // 1-bit grey: 0 black, 1 white.
    std::vector<Bytes> rows(2, Bytes{0b10100000});
    const PictureRead read = ReadBytes(PngBytes(3, 2, 1, PNG_COLOR_TYPE_GRAY, rows), false);
    ASSERT_TRUE(read.ok()) << read.reason();
    EXPECT_EQ(read->ColourAt(0), (Rgb{255, 255, 255}));
    EXPECT_EQ(read->ColourAt(1), (Rgb{0, 0, 0}));
    // Grey without alpha must come out fully opaque.
    EXPECT_EQ(read->AlphaAt(1), 255);
}

// A PNG whose header announces `width` x `height`, with nothing after it.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    // This is the PNG signature, then the IHDR length of 13 and its type. Width and height follow
    // big-endian.
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height}) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    }
    // These bytes are bit depth 8 and colour type 6 (RGBA), followed by compression, filter and
    // interlace, all 0.
    for (std::uint8_t v : {8, 6, 0, 0, 0}) out.push_back(v);
    // The CRC covers the chunk type and its 13 data bytes, which are 17 bytes starting after the
    // 8-byte signature and 4-byte length.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, out.data() + 12, 17));
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
    return out;
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data, bool badCrc = false) {
    // The length is written big-endian. The CRC starts after it at `at`, so it covers only the
    // type and the data.
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(data.size() >> s));
    const std::size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + at, 4 + data.size()));
    // Flipping the low bit is enough to make the stored CRC disagree.
    if (badCrc) crc ^= 1;
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(crc >> s));
}

// A 7 x 1 PNG whose compressed data ends with a wrong check value, in a last IDAT chunk whose
// CRC is wrong too: zlib's complaint comes as a warning, then libpng's error.
Bytes PngWarningThenError() {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    AppendChunk(png, "IHDR", {0, 0, 0, 7, 0, 0, 0, 1, 8, 6, 0, 0, 0});
    // One 7-pixel RGBA row is a filter byte plus 28 sample bytes, all zero.
    const Bytes row(1 + 4 * 7, 0);
    uLongf packed = compressBound(row.size());
    Bytes deflated(packed);
    compress(deflated.data(), &packed, row.data(), row.size());
    deflated.resize(packed);
    // A zlib stream ends with its 4-byte Adler-32 check. Inverting the last byte spoils the check
    // while the deflated data stays intact.
    deflated.back() ^= 0xFF;
    // The stream is split so that the spoiled check sits alone in the second IDAT, whose CRC is
    // also wrong. The expected reason lists the check warning before the CRC error.
    AppendChunk(png, "IDAT", Bytes(deflated.begin(), deflated.end() - 4));
    AppendChunk(png, "IDAT", Bytes(deflated.end() - 4, deflated.end()), true);
    AppendChunk(png, "IEND", {});
    return png;
}

// A TGA header (uncompressed true colour, 32 bits, top-left origin) with `pixels` pixels after it.
Bytes TgaBytes(std::uint16_t width, std::uint16_t height, std::uint8_t imageType = 2,
               bool topLeft = true) {
    // These are the TGA header's first 12 bytes: no image ID, no colour map, the image type, then
    // zeroed map and origin fields. Width and height follow little-endian.
    Bytes out = {0, 0, imageType, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.push_back(static_cast<std::uint8_t>(width));
    out.push_back(static_cast<std::uint8_t>(width >> 8));
    out.push_back(static_cast<std::uint8_t>(height));
    out.push_back(static_cast<std::uint8_t>(height >> 8));
    out.push_back(32);
    // 0x08 declares 8 alpha bits. Adding 0x20 marks the top row as stored first.
    out.push_back(topLeft ? 0x28 : 0x08);
    return out;
}

bool Same(const Rgba& a, const Rgba& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

void AppendPixel(Bytes& out, const Rgba& c) {
    // TGA stores each pixel as blue, green, red, alpha.
    for (std::uint8_t v : {c.b, c.g, c.r, c.a}) out.push_back(v);
}

TEST(TgaPictures, EveryLayoutGivesTheSamePicture) {
    Bytes top = TgaBytes(7, 5);
    for (std::uint32_t y = 0; y < 5; ++y) {
        for (std::uint32_t x = 0; x < 7; ++x) AppendPixel(top, Expected(x, y));
    }
    ExpectPicture(ReadBytes(top, true));

    Bytes bottom = TgaBytes(7, 5, 2, false);
    // This loop counts y from 4 down to 0, writing the bottom row first to match the bottom-left
    // origin.
    for (std::uint32_t y = 5; y-- > 0;) {
        for (std::uint32_t x = 0; x < 7; ++x) AppendPixel(bottom, Expected(x, y));
    }
    ExpectPicture(ReadBytes(bottom, true));

    // Run-length: each pixel a raw packet of one, except runs of equal pixels within a row.
    Bytes rle = TgaBytes(7, 5, 10);
    for (std::uint32_t y = 0; y < 5; ++y) {
        std::uint32_t x = 0;
        while (x < 7) {
            std::uint32_t run = 1;
            const Rgba c = Expected(x, y);
            // Runs never cross a row's end, because x + run must stay below 7.
            while (x + run < 7 && Same(c, Expected(x + run, y))) {
                ++run;
            }
            // Every packet, even a single pixel, is written with the 0x80 run flag and the count
            // minus one. Row 0 gives 0x80 for (0,0), 0x80 for (1,0), then 0x84 for the five blue
            // pixels.
            rle.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            AppendPixel(rle, c);
            x += run;
        }
    }
    ExpectPicture(ReadBytes(rle, true));
}

struct Refusal {
    const char* name;
    Bytes bytes;
    bool tga;
    const char* reason;  // a part of the failure text
};
// This PrintTo lets gtest print a case by its name rather than dumping its bytes.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

std::vector<Refusal> Refusals() {
    Bytes png = PngBytes(7, 5, 8, PNG_COLOR_TYPE_RGB_ALPHA, RgbaRows(1));
    // This drops the file's last 20 bytes.
    Bytes truncatedPng(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() - 20));
    Bytes corruptPng = png;
    corruptPng[40] ^= 0xFF;
    Bytes tga = TgaBytes(7, 5);
    // 35 is 7 x 5, so this file is complete. Dropping 9 bytes below removes more than two pixels.
    for (int i = 0; i < 35; ++i) AppendPixel(tga, {1, 2, 3, 255});
    Bytes truncatedTga(tga.begin(), tga.end() - 9);
    Bytes rle = TgaBytes(7, 5, 10);
    rle.push_back(0x80 | 20);  // a run of 21 pixels, then the file ends
    AppendPixel(rle, {1, 2, 3, 255});
    // The 8-bit indices go up to 3, but the palette has only 2 entries, so indices 2 and 3 fall
    // past it.
    Bytes badIndex =
        PngBytes(7, 5, 8, PNG_COLOR_TYPE_PALETTE, IndexRows(8), {{0, 0, 255}, {255, 0, 0}});
    // 100000 x 100000 is 1e10 and 65535 x 65535 is about 4.29e9, both over 2^28 = 268435456
    // pixels. 100000 x 1 is under that count, so its refusal must come from libpng's width limit
    // instead. Each of these has only a header.
    return {
        {"png_100000_square", PngHeaderOnly(100000, 100000), false, "2^28"},
        {"png_100000_wide", PngHeaderOnly(100000, 1), false, "exceeds user limit"},
        {"png_over_2_28", PngHeaderOnly(65535, 65535), false, "2^28"},
        {"png_truncated", truncatedPng, false, "not a readable PNG file"},
        {"png_corrupt", corruptPng, false, "not a readable PNG file"},
        // libpng's error, and the warning before it.
        {"png_warning_then_error", PngWarningThenError(), false,
         "not a readable PNG file: IDAT: CRC error (after the warning: IDAT: incorrect data "
         "check)"},
        {"png_index_past_palette", badIndex, false, "of a palette of 2"},
        {"tga_65535_square", TgaBytes(65535, 65535), true, "2^28"},
        {"tga_truncated", truncatedTga, true, "ends before its pixels do"},
        {"tga_rle_truncated", rle, true, "ends before its pixels do"},
        {"tga_not_a_tga", Bytes{1, 2, 3}, true, "not a readable TGA file"},
        {"tga_empty", Bytes{}, true, "not a readable TGA file"},
    };
}

class RefusedPictures : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedPictures, FailWithAReasonAndNoPicture) {
    const Refusal& r = GetParam();
    Bytes bytes = r.bytes;
    if (bytes.empty()) bytes.push_back(0);  // fmemopen needs a byte; one byte is no TGA either
    const PictureRead read = ReadBytes(bytes, r.tga);
    EXPECT_FALSE(read.ok());
    // The expected reason only has to appear somewhere in the failure text.
    EXPECT_NE(read.reason().find(r.reason), std::string::npos) << "[" << read.reason() << "]";
}

INSTANTIATE_TEST_SUITE_P(Hostile, RefusedPictures, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PictureFiles, KindIsTakenFromTheSignatureThenTheName) {
    TempDir dir;
    const Bytes png = PngBytes(7, 5, 8, PNG_COLOR_TYPE_RGB_ALPHA, RgbaRows(1));
    // The PNG signature decides the kind even under a .tga name.
    ExpectPicture(ReadPictureFile(dir.Write("named.tga", png)));  // a PNG whatever its name
    Bytes tga = TgaBytes(7, 5);
    for (std::uint32_t y = 0; y < 5; ++y) {
        for (std::uint32_t x = 0; x < 7; ++x) AppendPixel(tga, Expected(x, y));
    }
    ExpectPicture(ReadPictureFile(dir.Write("upper.TGA", tga)));
    // TGA bytes are read only under a .tga name, matched in either case. Under .bmp they are
    // refused.
    EXPECT_EQ(ReadPictureFile(dir.Write("picture.bmp", tga)).reason(),
              "neither a PNG file nor a TGA file (.tga)");
    EXPECT_EQ(ReadPictureFile(dir.path()).reason(), "is a folder");
    EXPECT_TRUE(HasPictureExtension("a.PNG") && HasPictureExtension("b.tga"));
    // A bare "png" with no dot does not count as having the extension.
    EXPECT_FALSE(HasPictureExtension("c.til") || HasPictureExtension("png"));
}

}  // namespace
