// The bytes of a PNG file written by libpng, for fixtures: `rows` hold each row's samples packed
// as the format stores them (at `bitDepth`, in the channels of `colourType`).
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> PngBytes(std::uint32_t width, std::uint32_t height, int bitDepth,
                                   int colourType,
                                   const std::vector<std::vector<std::uint8_t>>& rows,
                                   const std::vector<png_color>& palette = {},
                                   const std::vector<std::uint8_t>& trns = {},
                                   bool interlaced = false);
