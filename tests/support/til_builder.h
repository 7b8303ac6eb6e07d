// Test helpers for .til fixtures: the file builder (TilBuilder, from the til layer, shared with the
// sample generator), the test palettes (support/test_palettes.h) and palette files of any length;
// with them the temporary folders (support/temp_dir.h) the fixtures are written into.
//
//   TempDir dir;
//   Palette palette = DistinctPalette();
//   std::string til = dir.Write("knight.til", TilBuilder()
//                                                 .type(3).size(7, 5).paletteNumber(6)
//                                                 .row(3, {1, 2, 3})
//                                                 .anchorRow(7, {4, 5})
//                                                 .Bytes());
//   WritePaletteFile(dir.Path("7.spl"), palette);          // 1032 bytes
//   WritePaletteFile(dir.Path("short.spl"), palette, 500);  // cut after 500 bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_palettes.h"
#include "support/til_file_builder.h"
#include "til/palette.h"
#include "til/til_image.h"

// A palette of one colour for every entry except the ones given.
Palette UniformPalette(Rgb colour);
void SetEntry(Palette& palette, int index, Rgb colour, std::uint8_t fourth = 0);

// The surface pixel value (0x00RRGGBB) a colour plots as.
constexpr std::uint32_t PixelOf(Rgb c) {
    return (static_cast<std::uint32_t>(c.r) << 16) | (static_cast<std::uint32_t>(c.g) << 8) | c.b;
}

// The bytes of a palette file of `length` bytes: 8 filler bytes, then the 1024 entry bytes, cut at
// `length` or followed by filler (0x77) up to it.
std::vector<std::uint8_t> PaletteFileOfLength(const Palette& palette, std::size_t length);
// Writes such a file; 1032 bytes is an exact palette file. Returns false when it cannot be written.
bool WritePaletteFile(const std::string& path, const Palette& palette, std::size_t length = 1032);
