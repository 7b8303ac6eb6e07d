/*
 * Reads coverage off the recorded row placements and counts problems in the raw row records.
 * CoveredColumns clips one placement to the picture, and FindUncoveredCells applies it row by row.
 * CountRowRecords reads the file directly: one 4-byte offset per row from kPixelDataOffset, then
 * each record's two 16-bit head fields.
 */
#include "til/row_coverage.h"

#include <algorithm>
#include <cstring>

#include "til/decoders.h"
#include "til/file_io.h"
#include "til/til_header.h"

CoveredSpan CoveredColumns(const RowPlacement& place, std::int32_t imgX) {
    const std::int64_t start = place.xStart;
    // Clipped to the picture: xStart -2 with pixelCount 5 and imgX 10 gives [0, 3).
    const std::int64_t from = std::max<std::int64_t>(0, start);
    const std::int64_t to = std::min<std::int64_t>(imgX, start + place.pixelCount);
    // A row wholly outside the picture, or with no pixels, gives the empty span {0, 0}.
    if (from >= to) return {};
    return {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)};
}

UncoveredCells FindUncoveredCells(const TilImage& image, const std::uint8_t* indices) {
    UncoveredCells cells;
    const auto width = static_cast<std::uint32_t>(std::max(image.imgX, 0));
    const auto height = static_cast<std::uint32_t>(std::max(image.imgY, 0));
    // Stops once both flags are set, since no later row can change the answer.
    for (std::uint32_t y = 0; y < height && !(cells.any && cells.zeroCovered); ++y) {
        // Relies on rowPlacement holding at least imgY entries.
        const CoveredSpan span = CoveredColumns(image.rowPlacement[y], image.imgX);
        // A span narrower than the picture leaves some cell of this row uncovered.
        if (span.to - span.from < width) cells.any = true;
        const std::uint8_t* row = indices + std::uint64_t{y} * width;
        if (span.from < span.to &&
            std::memchr(row + span.from, 0, span.to - span.from) != nullptr) {
            cells.zeroCovered = true;
        }
    }
    return cells;
}

bool HasRowPlacements(const TilImage& image) {
    return image.imgY >= 0 && image.rowPlacement.exists() &&
           image.rowPlacement.size() >= static_cast<std::uint64_t>(image.imgY);
}

RowRecordCounts CountRowRecords(std::FILE* file, std::int64_t fileLength, std::int32_t imgX,
                                std::int32_t imgY, RowAlign mode) {
    RowRecordCounts counts;
    // A zero or negative length counts as 0, so every record then lands past the end.
    const std::uint64_t length = fileLength > 0 ? static_cast<std::uint64_t>(fileLength) : 0;
    for (std::int32_t y = 0; y < imgY; ++y) {
        const std::uint64_t entry = kPixelDataOffset + 4 * static_cast<std::uint64_t>(y);
        // Table entries are offsets from kPixelDataOffset, not from the start of the file.
        const std::uint64_t record = kPixelDataOffset + ReadU32At(file, entry);
        if (record >= length) {
            ++counts.pastEnd;
            // The head of a record past the end is not read.
            continue;
        }
        const std::uint16_t startFromRight = ReadU16At(file, record);
        const std::uint16_t storedCount = ReadU16At(file, record + 2);
        if ((storedCount & kAnchorFlag) != 0) ++counts.anchored;
        // The anchor flag is masked out before the count is used.
        const std::int64_t count = storedCount & ~kAnchorFlag;
        const std::int64_t start = RowStart(mode, imgX, startFromRight, storedCount);
        // Only rows with pixels can count as clipped.
        if (count > 0 && (start < 0 || start + count > imgX)) ++counts.clipped;
    }
    return counts;
}
