// Decodes the bytes of a .til file through the viewer's own decoders and hands back what they
// produced: the header values, the palette in use, the stored pixels and, for row-record files,
// the index canvas and the row placements. The one place where tests (and the round-trip fuzz
// target) call the decoders for a file held in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "til/til_image.h"

struct DecodedTil {
    int loaded = 0;  // the decoder's result
    std::int32_t type = 0, sub = 0, imgX = 0, imgY = 0;
    Palette palette{};
    // Type 1 sub 1: the indices; type 1 sub 0: the stored bytes (two a pixel, low byte first);
    // type 3: the index canvas.
    std::vector<std::uint8_t> pixels;
    std::vector<RowPlacement> placement;  // type 3 only
};

// `splPalette` is the palette a type-3 sub-0 file is drawn with (all zero when not given).
DecodedTil DecodeToPicture(const std::vector<std::uint8_t>& bytes,
                           RowAlign alignMode = RowAlign::Offset,
                           const std::optional<Palette>& splPalette = std::nullopt);
