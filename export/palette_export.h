// A palette written for other programs: the bytes of a palette format, and the PNG swatch (16 x 16
// cells of 8 x 8 pixels, an indexed picture whose palette is the palette itself, cell i of index i,
// row by row). Each file appears whole or not at all, as the pictures do.
#pragma once

#include <string_view>

#include "output/atomic_file.h"
#include "til/palette_formats.h"
#include "til/status.h"

// The swatch's cells a side, and each cell's pixels a side.
constexpr int kSwatchCells = 16;
constexpr int kSwatchCellPixels = 8;

// Writes `bytes` to `path`, whole or not at all; on failure the status says why (CannotCreate or
// WriteFailed) and an older file at `path` is untouched.
Status WriteWholeFile(const char* path, std::string_view bytes, OutputOptions output = {});

// Writes the PNG swatch of `colours` to `path`, whole or not at all.
Status WritePaletteSwatch(const char* path, const PaletteColours& colours,
                          OutputOptions output = {});
