/*
 * Sets palette entries and builds palette files of a chosen length from the bytes of
 * PaletteFileBytes.
 */
#include "support/til_builder.h"

Palette UniformPalette(Rgb colour) {
    Palette p{};
    // Every entry gets the default fourth byte of 0.
    for (int i = 0; i < 256; ++i) SetEntry(p, i, colour);
    return p;
}

void SetEntry(Palette& palette, int index, Rgb colour, std::uint8_t fourth) {
    palette[4 * index] = colour.r;
    palette[4 * index + 1] = colour.g;
    palette[4 * index + 2] = colour.b;
    palette[4 * index + 3] = fourth;
}

std::vector<std::uint8_t> PaletteFileOfLength(const Palette& palette, std::size_t length) {
    std::vector<std::uint8_t> bytes = PaletteFileBytes(palette);
    // Resizing cuts off the extra bytes when `length` is shorter, and pads with 0x77 when it is
    // longer; for example 500 keeps only the first 500 bytes.
    bytes.resize(length, 0x77);
    return bytes;
}

bool WritePaletteFile(const std::string& path, const Palette& palette, std::size_t length) {
    return WriteFileBytes(path, PaletteFileOfLength(palette, length));
}
