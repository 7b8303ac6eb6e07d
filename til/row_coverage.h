// Which cells of a row-record picture its rows cover, and counts over its row records that tell a
// modder where a file goes wrong. Coverage is read off the placements the row decoders record, so
// the decoders keep no extra state for it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "til/til_image.h"

// Columns [from, to) of a row that hold pixels of its record; from == to when the row shows none.
struct CoveredSpan {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

// The cells of picture row `place` describes that lie inside 0..imgX.
CoveredSpan CoveredColumns(const RowPlacement& place, std::int32_t imgX);

// The uncovered cells of a decoded row-record picture against palette index 0. Uncovered cells
// hold index 0 in the index canvas, so making index 0 transparent shows them, and nothing else,
// exactly when some cell is uncovered and no covered cell shows index 0.
struct UncoveredCells {
    bool any = false;          // some cell is covered by no row
    bool zeroCovered = false;  // some covered cell shows palette index 0
    bool MarkedByIndex0() const { return any && !zeroCovered; }
};
// Of the picture whose imgX x imgY indices lie row after row at `indices`, with the row
// placements of `image` (HasRowPlacements). Stops reading once both answers are known.
UncoveredCells FindUncoveredCells(const TilImage& image, const std::uint8_t* indices);

// True when the decoded row placements describe every row of the picture (the last decode of a
// row-record file succeeded for this width and height).
bool HasRowPlacements(const TilImage& image);

struct RowRecordCounts {
    std::uint32_t pastEnd = 0;   // records that start at or past the end of the file (empty rows)
    std::uint32_t anchored = 0;  // records whose pixel count carries the anchor flag
    std::uint32_t clipped = 0;   // rows that reach left of column 0 or past the right edge
};

// Reads the offset table and every record head of a row-record file of `imgY` rows and `imgX`
// columns, `fileLength` bytes long, and counts as above with rows placed in alignment `mode`. Reads
// 4 bytes per row and allocates nothing that grows with the file.
RowRecordCounts CountRowRecords(std::FILE* file, std::int64_t fileLength, std::int32_t imgX,
                                std::int32_t imgY, RowAlign mode);
