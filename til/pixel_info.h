// What a picture holds at one pixel, in words: the text the view's tooltip shows.
#pragma once

#include <cstdint>
#include <string>

#include "til/palette.h"
#include "til/til_image.h"

// "x 12, y 34: index 5 (r 255, g 0, b 0)" for the paletted kinds, with the colour of the index in
// the palette in use; "x 12, y 34: value 0xF800 (r 255, g 3, b 7)" for 16-bit pixels, the stored
// value and its colour; "x 3, y 4: not covered" for a cell of a row-record picture that no row
// reaches. Empty for a pixel outside the picture or a picture whose buffers do not hold it.
std::string DescribePixel(const TilImage& image, std::int32_t x, std::int32_t y);

// The same words for a pixel given by what it holds, for a front end that keeps the decoded
// picture itself (the web page): an index and its colour, a stored 16-bit value (its colour is
// Colour16's), or a cell no row covers.
std::string DescribeIndexPixel(std::int32_t x, std::int32_t y, std::uint8_t index,
                               const Rgb& colour);
std::string DescribeValuePixel(std::int32_t x, std::int32_t y, std::uint16_t value);
std::string DescribeUncoveredPixel(std::int32_t x, std::int32_t y);
