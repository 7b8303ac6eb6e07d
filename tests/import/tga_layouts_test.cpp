// The TGA reader against stb_image's, as an oracle: every layout the import takes (colour-mapped
// with entries of 8, 15, 16, 24 and 32 bits and indices of 8 or 16; true colour of 8, 15, 16, 24
// and 32 bits; grey of 8 and 16; each uncompressed and run-length, with an image ID, stored either
// way up) gives the colours and alpha stb_image gives; and the empty picture's TGA, which stb_image
// refuses, is read as a picture with no pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "import/picture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Layout {
    const char* name;
    std::uint8_t mapType;
    std::uint8_t imageType;
    std::uint8_t bits;         // a stored pixel (an index, for a colour map)
    std::uint8_t paletteBits;  // an entry of the colour map
};

const Layout kLayouts[] = {
    {"mapped 8 / 24", 1, 1, 8, 24}, {"mapped 8 / 32", 1, 1, 8, 32},
    {"mapped 8 / 16", 1, 1, 8, 16}, {"mapped 8 / 15", 1, 1, 8, 15},
    {"mapped 8 / 8", 1, 1, 8, 8},   {"mapped 16 / 24", 1, 1, 16, 24},
    {"true 32", 0, 2, 32, 0},       {"true 24", 0, 2, 24, 0},
    {"true 16", 0, 2, 16, 0},       {"true 15", 0, 2, 15, 0},
    {"true 8", 0, 2, 8, 0},         {"grey 8", 0, 3, 8, 0},
    {"grey 16", 0, 3, 16, 0},       {"grey 24", 0, 3, 24, 0},
};

// A value of `bytes` bytes for pixel `i`: varied, and for an index, inside the colour map.
std::uint32_t ValueOf(std::uint64_t i, int bytes, std::uint32_t limit) {
    const std::uint32_t v = static_cast<std::uint32_t>(i * 2654435761u >> 7);
    if (limit > 0) return v % limit;
    return bytes == 4 ? v : v & ((1u << (8 * bytes)) - 1);
}

void Put(Bytes& out, std::uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
}

// A 9 x 4 TGA file of the layout: a 3-byte image ID, a colour map of 300 entries when mapped,
// then the pixels, run-length packed (runs of 3 equal values, raw packets between) when asked.
Bytes TgaFile(const Layout& l, bool rle, bool topLeft) {
    constexpr std::uint16_t kWidth = 9, kHeight = 4, kEntries = 300;
    const int valueBytes = l.bits == 15 ? 2 : l.bits / 8;
    const int entryBytes = l.paletteBits == 15 ? 2 : l.paletteBits / 8;
    Bytes out = {3, l.mapType, static_cast<std::uint8_t>(l.imageType + (rle ? 8 : 0))};
    Put(out, 0, 2);
    Put(out, l.mapType == 1 ? kEntries : 0, 2);
    out.push_back(l.mapType == 1 ? l.paletteBits : 0);
    Put(out, 0, 4);
    Put(out, kWidth, 2);
    Put(out, kHeight, 2);
    out.push_back(l.bits);
    out.push_back(topLeft ? 0x20 : 0x00);
    out.insert(out.end(), {'I', 'D', '!'});
    if (l.mapType == 1) {
        for (std::uint32_t e = 0; e < kEntries; ++e)
            Put(out, ValueOf(e + 77, entryBytes, 0), entryBytes);
    }
    const std::uint32_t limit = l.mapType == 1 ? (l.bits == 8 ? 256 : kEntries) : 0;
    std::vector<std::uint32_t> values;
    for (std::uint64_t i = 0; i < std::uint64_t{kWidth} * kHeight; ++i) {
        // Every fourth group of three pixels repeats one value, for the run packets.
        values.push_back(ValueOf(i / 12 % 2 == 0 ? i : i / 3, valueBytes, limit));
    }
    if (!rle) {
        for (std::uint32_t v : values) Put(out, v, valueBytes);
        return out;
    }
    for (std::size_t i = 0; i < values.size();) {
        std::size_t run = 1;
        while (i + run < values.size() && run < 128 && values[i + run] == values[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            Put(out, values[i], valueBytes);
            i += run;
            continue;
        }
        std::size_t raw = 1;
        while (i + raw < values.size() && raw < 128 &&
               (i + raw + 1 >= values.size() || values[i + raw] != values[i + raw + 1])) {
            ++raw;
        }
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        for (std::size_t k = 0; k < raw; ++k) Put(out, values[i + k], valueBytes);
        i += raw;
    }
    return out;
}

PictureRead ReadOurs(const Bytes& bytes) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    PictureRead read = ReadTgaPicture(file);
    std::fclose(file);
    return read;
}

TEST(TgaLayouts, GiveTheColoursStbImageGives) {
    for (const Layout& l : kLayouts) {
        for (bool rle : {false, true}) {
            for (bool topLeft : {true, false}) {
                SCOPED_TRACE(std::string(l.name) + (rle ? ", run-length" : "") +
                             (topLeft ? ", top row first" : ", bottom row first"));
                const Bytes file = TgaFile(l, rle, topLeft);
                int width = 0, height = 0, channels = 0;
                stbi_uc* want = stbi_load_from_memory(file.data(), static_cast<int>(file.size()),
                                                      &width, &height, &channels, 4);
                ASSERT_NE(want, nullptr) << stbi_failure_reason();
                const PictureRead ours = ReadOurs(file);
                ASSERT_TRUE(ours.ok()) << ours.reason();
                ASSERT_EQ(ours->width, static_cast<std::uint32_t>(width));
                ASSERT_EQ(ours->height, static_cast<std::uint32_t>(height));
                EXPECT_EQ(ours->bottomUpFile, !topLeft);
                const Bytes expected(want, want + 4 * std::size_t(width) * height);
                stbi_image_free(want);
                Bytes got;
                for (std::uint64_t i = 0; i < ours->PixelCount(); ++i) {
                    const Rgb c = ours->ColourAt(i);
                    got.insert(got.end(), {c.r, c.g, c.b, ours->AlphaAt(i)});
                }
                EXPECT_EQ(got, expected);
            }
        }
    }
}

TEST(TgaLayouts, TheEmptyPictureHasNoPixels) {
    for (const auto& [width, height] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        Put(file, static_cast<std::uint32_t>(width), 2);
        Put(file, static_cast<std::uint32_t>(height), 2);
        file.insert(file.end(), {24, 0x20});
        const PictureRead ours = ReadOurs(file);
        ASSERT_TRUE(ours.ok()) << ours.reason();
        EXPECT_EQ(ours->width, static_cast<std::uint32_t>(width));
        EXPECT_EQ(ours->height, static_cast<std::uint32_t>(height));
        EXPECT_TRUE(ours->rgba.empty());
    }
}

}  // namespace
