// The palette layout, palette files and blocks, and the two colour rules. The decoders, the TGA
// writer and the PNG writer all turn stored pixels into colours through these functions only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "til/status.h"
#include "til/til_image.h"

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A palette block is 8 bytes that are not read, then the 1024 bytes of the entries.
constexpr std::uint64_t kPaletteBlockSkip = 8;
constexpr std::size_t kPaletteBytes = 1024;

// Palette colour of index i: entry i's bytes 0, 1, 2; the fourth byte is never read.
inline Rgb PaletteColour(const Palette& palette, std::uint8_t index) {
    const std::uint8_t* e = palette.data() + 4 * index;
    return {e[0], e[1], e[2]};
}

// 16-bit colour: RGB565 stored low byte first, each field moved to the top of its byte with the
// freed low bits set, so no 16-bit pixel is pure black.
inline Rgb Colour16(std::uint8_t low, std::uint8_t high) {
    unsigned v = static_cast<unsigned>(low) | (static_cast<unsigned>(high) << 8);
    return {static_cast<std::uint8_t>(((v >> 11) << 3) | 7),
            static_cast<std::uint8_t>((((v >> 5) & 0x3F) << 2) | 3),
            static_cast<std::uint8_t>(((v & 0x1F) << 3) | 7)};
}

// The 16-bit rule for a whole stored value at once, giving the surfaces' pixel format (red, green,
// blue from the high byte down): the same as PixelFromColorRef(ColourValue(Colour16(low, high))),
// in a form that turns into a few vector operations for a whole row.
constexpr std::uint32_t SurfacePixel16(std::uint16_t v) {
    return ((static_cast<std::uint32_t>(v) & 0xF800u) << 8) |
           ((static_cast<std::uint32_t>(v) & 0x07E0u) << 5) |
           ((static_cast<std::uint32_t>(v) & 0x001Fu) << 3) | 0x070307u;
}
static_assert(SurfacePixel16(0x0000) == 0x070307u);
static_assert(SurfacePixel16(0xFFFF) == 0xFFFFFFu);
static_assert(SurfacePixel16(0xF800) == 0xFF0307u);
static_assert(SurfacePixel16(0x07E0) == 0x07FF07u);
static_assert(SurfacePixel16(0x001F) == 0x0703FFu);

// The colour value for plotting: red in the lowest byte, then green, then blue (COLORREF).
constexpr std::uint32_t ColourValue(const Rgb& c) {
    return static_cast<std::uint32_t>(c.r) | (static_cast<std::uint32_t>(c.g) << 8) |
           (static_cast<std::uint32_t>(c.b) << 16);
}

// The surfaces' and sinks' pixel value of a colour: 0x00RRGGBB.
constexpr std::uint32_t SurfacePixel(const Rgb& c) {
    return (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
}

// Reads the 1024 palette bytes at `blockOffset` + 8 of an open stream. Bytes the stream does not
// hold read as 0; a block that lies wholly past the end leaves the palette as it was.
void ReadPaletteBlock(std::FILE* file, std::uint64_t blockOffset, Palette& palette);

// Opens a palette file, reads its block from byte 0 and closes it. Fails, with the palette
// unchanged, when the file cannot be opened; only a regular file is opened, and opening never
// waits (a folder, a pipe or a device is a palette file that cannot be opened).
Status LoadPaletteFile(const char* path, Palette& palette);
