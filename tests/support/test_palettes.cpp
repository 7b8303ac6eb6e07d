/*
 * Builds the fixture palettes: 256 entries of four bytes each, with entry i at bytes 4*i to 4*i+3.
 */
#include "support/test_palettes.h"

#include <cstdint>

Palette DistinctPalette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[4 * i] = static_cast<std::uint8_t>(i);
        p[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        // Red alone already makes every entry distinct; blue is a second pattern, for example 48
        // for i = 1.
        p[4 * i + 2] = static_cast<std::uint8_t>((i * 37 + 11) % 256);
        p[4 * i + 3] = 0xA5;
    }
    return p;
}

Palette ReversedPalette() {
    const Palette forward = DistinctPalette();
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        // Entry i takes all four bytes of entry 255 - i, so entry 0 becomes (255, 0, 230).
        for (int c = 0; c < 4; ++c) p[4 * i + c] = forward[4 * (255 - i) + c];
    }
    return p;
}

Palette DuplicatesPalette(int seed) {
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        // The uint8_t cast wraps, so red rises only up to the wrap; for example i = 40 with seed 0
        // gives 280, stored as 24.
        palette[4 * i] = static_cast<std::uint8_t>(i * 7 + seed);
        palette[4 * i + 1] = static_cast<std::uint8_t>(255 - i * 3);
        palette[4 * i + 2] = static_cast<std::uint8_t>((i * 13 + seed * 5) % 256);
        palette[4 * i + 3] = static_cast<std::uint8_t>(i ^ 0x5A);
    }
    // Only the three colour bytes are copied, so the duplicated entries still differ in their
    // fourth byte.
    for (int c = 0; c < 3; ++c) {
        palette[4 * 9 + c] = palette[4 * 5 + c];
        palette[4 * 33 + c] = palette[4 * 17 + c];
    }
    return palette;
}
