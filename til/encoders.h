// The four encoders: the inverse of the decoders. Each takes a picture of palette indices (or
// 16-bit values), a palette where the kind holds one and, for row-record files, each row's record,
// and lays out a whole .til file in the canonical layout:
//   header (26 bytes)
//   type 1: the pixel data, rows from the top
//   type 3: the row offset table, then the row records in row order, one after another (or as
//           the caller lays them out)
//   the palette block (8 bytes, then the 1024 entry bytes), where the kind holds one.
// Bytes that no reader looks at (header bytes 6 to 15 and 17 to 19, the bytes of the header that
// the kind does not use, the palette block's first 8 bytes, the fourth byte of each palette entry)
// are zero unless the caller's template gives them. Every file an encoder writes decodes to
// exactly the picture it was given.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "til/caps.h"
#include "til/status.h"
#include "til/til_header.h"
#include "til/til_image.h"

// The bytes a template file gives to the bytes no reader looks at. The encoders overwrite, in the
// header, only the fields the kind defines: type, imgY, imgX, and the palette flag and palette
// reference where the kind reads them.
struct TilFiller {
    std::array<std::uint8_t, kTilHeaderBytes> header{};
    std::array<std::uint8_t, 8> paletteBlockHead{};
};

// One row record of a type-3 file. `storedCount` is the value stored (anchor flag included); the
// record holds storedCount without the flag index bytes.
struct TilRowRecord {
    std::uint16_t startFromRight = 0;
    std::uint16_t storedCount = 0;
    std::vector<std::uint8_t> indices;
};

// The records of a type-3 file as the caller lays them out: `records` is what follows the row
// offset table, and row y's record (its head, then the indices it says it holds) starts at
// `offsets[y]` in it. Rows may share a record or point into one another's, as the rows of a file
// made elsewhere may.
struct TilRowLayout {
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint8_t> records;
};

// The bytes of a file, or why there are none.
using TilEncoding = Result<std::vector<std::uint8_t>>;

// Type 1 sub 1: `indices` holds imgX x imgY palette indices, rows from the top. The palette
// flag keeps the template's non-zero value (1 when it has none).
TilEncoding EncodePaletted8(std::uint16_t imgX, std::uint16_t imgY,
                            const std::vector<std::uint8_t>& indices, const Palette& palette,
                            const TilFiller& filler = {});

// Type 1 sub 0: `pixels` holds imgX x imgY RGB565 values; each is stored low byte first.
TilEncoding EncodeDirect16(std::uint16_t imgX, std::uint16_t imgY,
                           const std::vector<std::uint16_t>& pixels, const TilFiller& filler = {});

// Type 3 sub 1: one record for each of the imgY rows, the palette block after the records.
TilEncoding EncodeRowsOwnPalette(std::uint16_t imgX, std::uint16_t imgY,
                                 const std::vector<TilRowRecord>& rows, const Palette& palette,
                                 const TilFiller& filler = {});

// Type 3 sub 1 with the records laid out by the caller; a record that ends past the record bytes
// is refused.
TilEncoding EncodeRowLayoutOwnPalette(std::uint16_t imgX, std::uint16_t imgY,
                                      const TilRowLayout& layout, const Palette& palette,
                                      const TilFiller& filler = {});

// Type 3 sub 0: one record for each row; the palette lies in the palette file named after
// `paletteNumber` + 1. The palette flag keeps the template's value when it is not 1 (0 otherwise).
TilEncoding EncodeRowsSplPalette(std::uint16_t imgX, std::uint16_t imgY,
                                 const std::vector<TilRowRecord>& rows, std::int32_t paletteNumber,
                                 const TilFiller& filler = {});

// Type 3 sub 0 with the records laid out by the caller.
TilEncoding EncodeRowLayoutSplPalette(std::uint16_t imgX, std::uint16_t imgY,
                                      const TilRowLayout& layout, std::int32_t paletteNumber,
                                      const TilFiller& filler = {});
