// Builds the bytes of a .til file from calls that read like the file itself. The sample generator
// (tools/tilgen) makes its pictures with it, and the tests make their fixtures with it.
//
//   // A 3 x 2 type-3 sprite with its palette inside: row 0 is placed 2 columns left of the
//   // right edge in mode 1, row 1 is anchored there in every mode.
//   std::vector<std::uint8_t> bytes = TilBuilder()
//       .type(3).size(3, 2).paletteInside(palette)
//       .row(2, {1, 2})
//       .anchorRow(1, {3})
//       .Bytes();
//
// Layout that Bytes() produces:
//   header (26 bytes; the bytes no reader looks at are filled with 0xA5)
//   type 1: the pixel data given by indices() or pixels16(), rows from the top
//   type 3: the row offset table (one entry per row call, in call order), then the row records
//   then, with paletteInside(), the palette block: 8 filler bytes (0xEE) and the 1024 entry bytes
//   and finally the cut of truncate().
// The palette flag and the palette reference at 22 follow from paletteInside() / paletteNumber()
// and the type, unless flag8(), flag16() or paletteReference() give them explicitly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "til/til_image.h"

class TilBuilder {
  public:
    // Header values.
    TilBuilder& type(std::uint16_t value);
    // Width (imgX, stored at 4) and height (imgY, stored at 2).
    TilBuilder& size(std::uint16_t imgX, std::uint16_t imgY);

    // The palette block lies in the file, after the pixel data. Sets the type's palette flag (byte
    // 16 = 1 for type 1, u16 at 20 = 1 for type 3) and the block's offset at 22.
    TilBuilder& paletteInside(const Palette& palette);
    // Type 3 sub 0: the palette number N stored at 22 (the palette file is named after N + 1).
    TilBuilder& paletteNumber(std::int32_t n);
    // Explicit values that override what the calls above derive.
    TilBuilder& flag8(std::uint8_t value);              // byte 16, the type-1 palette flag
    TilBuilder& flag16(std::uint16_t value);            // u16 at 20, the type-3 palette flag
    TilBuilder& paletteReference(std::uint32_t value);  // u32 at 22

    // Type 1 pixel data: imgX x imgY palette indices, or 16-bit colours stored low byte first.
    // Fewer values than imgX x imgY make a file that ends early.
    TilBuilder& indices(std::vector<std::uint8_t> values);
    TilBuilder& pixels16(const std::vector<std::uint16_t>& values);

    // Type 3 rows, one offset table entry per call, top row first.
    // A row that starts `startFromRight` columns left of the right edge in mode 1.
    TilBuilder& row(std::uint16_t startFromRight, std::vector<std::uint8_t> indices);
    // A row with the anchor flag: placed at imgX - startFromRight in every mode.
    TilBuilder& anchorRow(std::uint16_t startFromRight, std::vector<std::uint8_t> indices);
    // A record whose stored pixel count is given as is (anchor flag included); `bytes` follow it
    // whatever their number, so the count and the bytes may disagree.
    TilBuilder& rawRow(std::uint16_t startFromRight, std::uint16_t storedCount,
                       std::vector<std::uint8_t> bytes);
    // A table entry with this offset (counted from byte 26) and no record of its own.
    TilBuilder& rowOffset(std::uint32_t offset);

    // Record layout: stored bottom row first (the table still lists rows top first), and filler
    // bytes (0xCD) before each record, which no reader may take for pixel data.
    TilBuilder& recordsReversed();
    TilBuilder& gapBetweenRecords(std::size_t bytes);

    // Cuts the file to `length` bytes (a truncated file).
    TilBuilder& truncate(std::size_t length);

    std::vector<std::uint8_t> Bytes() const;

  private:
    struct Row {
        std::uint16_t startFromRight = 0;
        std::uint16_t storedCount = 0;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint32_t> offset;  // a bare table entry
    };
    std::uint16_t type_ = 0;
    std::uint16_t imgX_ = 0;
    std::uint16_t imgY_ = 0;
    std::optional<Palette> palette_;
    std::optional<std::int32_t> paletteNumber_;
    std::optional<std::uint8_t> flag8_;
    std::optional<std::uint16_t> flag16_;
    std::optional<std::uint32_t> paletteReference_;
    std::vector<std::uint8_t> data_;
    std::vector<Row> rows_;
    bool reversed_ = false;
    std::size_t gap_ = 0;
    std::optional<std::size_t> length_;
};

// `count` palette indices stepping through the palette: first, first + step, first + 2 * step, ...
// (modulo 256), so that neighbouring pixels differ.
std::vector<std::uint8_t> IndexRun(int count, int step = 1, int first = 0);

// The bytes of a palette file: 8 filler bytes (never read) and the 1024 entry bytes.
std::vector<std::uint8_t> PaletteFileBytes(const Palette& palette);

// Writes `bytes` to `path`; false when the file cannot be written.
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
