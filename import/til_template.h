// The original .til file a picture is imported against: its kind, the bytes no reader looks at,
// its palette and palette number, its pixels or its row records as stored, and what the viewer
// shows of it in a given alignment (the index of each cell, and whether a row covers it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "til/encoders.h"
#include "til/til_image.h"

struct TilTemplate {
    std::int32_t type = 0;
    std::int32_t sub = 0;
    std::uint16_t imgX = 0;
    std::uint16_t imgY = 0;
    TilFiller filler;
    Palette palette{};                    // the block inside the file (sub 1); zero for the others
    std::int32_t paletteNumber = 0;       // type 3 sub 0
    std::vector<std::uint8_t> cells;      // type 1 sub 1 and type 3: the index each cell shows
    std::vector<std::uint16_t> pixels16;  // type 1 sub 0: the stored values
    std::vector<TilRowRecord> rows;     // type 3: each row's record as stored (empty past the end)
    std::vector<std::uint8_t> covered;  // type 3: 1 where a row covers the cell

    std::uint64_t CellCount() const { return std::uint64_t{imgX} * imgY; }
};

struct TemplateRead {
    TilTemplate tmpl;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Reads the template from an open file of `length` bytes, with the rows placed as the viewer
// places them in `alignMode`. Bytes the file does not hold read as 0, as in the decoders. Kinds
// without a decoder, pictures of more than 2^28 pixels and rows of more than 1 GiB together are
// refused. The palette of a type-3 sub-0 file is not read here: it lies in its palette file.
TemplateRead ReadTilTemplate(std::FILE* file, std::int64_t length, int alignMode);
