// Reads a PNG file back with libpng's own reader, without any transformation, so the stored
// indices and palette are seen as they are in the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "til/palette.h"

struct Png {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0;
    int colourType = -1;
    std::vector<Rgb> palette;                // PLTE entries
    std::vector<std::uint8_t> paletteAlpha;  // tRNS alpha of the first palette entries, if any
    std::vector<std::uint8_t> pixels;        // rows without padding: indices, or red, green, blue
};

Png ReadPng(const std::string& path);
