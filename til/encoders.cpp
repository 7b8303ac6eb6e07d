/*
 * Builds whole .til files in memory from pictures the caller gives. Each public encoder first
 * checks its input (PictureSize, RowBytes or LayoutBytes), so that the total size is known in 64
 * bits before anything is written. It then gets a zero-filled buffer from Allocate and writes the
 * template header through PutHeader. After that it writes the kind's own fields, then the pixel
 * data or the row table and records, and finally the palette block or the palette number.
 * PutHeader has to run before the kind's fields are written, because it copies the template over
 * the whole header.
 */
#include "til/encoders.h"

#include <cstring>
#include <new>

#include "til/decoders.h"
#include "til/file_io.h"
#include "til/palette.h"
#include "til/til_header.h"

namespace {

// The header of the template with the size and type written over it.
void PutHeader(std::vector<std::uint8_t>& out, const TilFiller& filler, std::uint16_t type,
               std::uint16_t imgX, std::uint16_t imgY) {
    // Copying the template first lets every field written afterwards, here and in the callers, win
    // over the template's bytes.
    std::memcpy(out.data(), filler.header.data(), kTilHeaderBytes);
    Put16(out, kTypeOffset, type);
    Put16(out, kImgYOffset, imgY);
    Put16(out, kImgXOffset, imgX);
}

// The palette block at `offset`: the template's 8 leading bytes, then the entries.
void PutPaletteBlock(std::vector<std::uint8_t>& out, std::uint64_t offset, const TilFiller& filler,
                     const Palette& palette) {
    // The caller must have allocated at least offset + kPaletteBlockBytes; the entries start right
    // after the template's leading bytes.
    std::memcpy(out.data() + offset, filler.paletteBlockHead.data(), kPaletteBlockSkip);
    std::memcpy(out.data() + offset + kPaletteBlockSkip, palette.data(), kPaletteBytes);
}

// The output, `bytes` zero bytes long, or why it cannot be made.
TilEncoding Allocate(std::uint64_t bytes) {
    // The limit is checked before allocating, so an oversized request is refused without touching
    // memory; the message rounds the limit down to whole MiB by shifting 20 bits.
    if (bytes > kMaxEncodedBytes) {
        return Status::Failure(
            "the file would be larger than " + std::to_string(kMaxEncodedBytes >> 20) + " MiB",
            StatusCode::Refused);
    }
    // An allocation failure becomes a NoMemory status instead of an exception that leaves the
    // encoder.
    try {
        return std::vector<std::uint8_t>(bytes, 0);
    } catch (const std::bad_alloc&) {
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
}

// Size of the palette block that follows the last row record in own-palette files.
constexpr std::uint64_t kPaletteBlockBytes = kPaletteBlockSkip + kPaletteBytes;

// The offset table and the records of a row-record file, from offset 26 on; returns the offset
// just past the last record.
std::uint64_t PutRows(std::vector<std::uint8_t>& out, const std::vector<TilRowRecord>& rows) {
    // Offsets are relative to byte 26, so the first record starts just past the table: with 3 rows
    // the table takes 12 bytes, record 0 is stored as 12 and lies at file offset 38.
    std::uint64_t record = 4 * static_cast<std::uint64_t>(rows.size());  // counted from byte 26
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const TilRowRecord& row = rows[y];
        Put32(out, kPixelDataOffset + 4 * y, static_cast<std::uint32_t>(record));
        const std::uint64_t at = kPixelDataOffset + record;
        Put16(out, at, row.startFromRight);
        Put16(out, at + 2, row.storedCount);
        // An empty row writes only its head; the copy is skipped because an empty vector's data()
        // need not point anywhere.
        if (!row.indices.empty()) {
            std::memcpy(out.data() + at + kRowRecordHeadBytes, row.indices.data(),
                        row.indices.size());
        }
        record += kRowRecordHeadBytes + row.indices.size();
    }
    return kPixelDataOffset + record;
}

// Checks that there is one record a row and that each holds as many indices as it says; gives the
// bytes of the table and the records together.
Result<std::uint64_t> RowBytes(std::uint16_t imgY, const std::vector<TilRowRecord>& rows) {
    // Validation runs before allocation, so PutRows can write every record into a buffer already
    // sized for exactly these rows.
    if (rows.size() != imgY) {
        return Status::Failure("the picture has " + std::to_string(imgY) + " rows but " +
                               std::to_string(rows.size()) + " row records were given");
    }
    std::uint64_t total = 4 * static_cast<std::uint64_t>(rows.size());
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // The anchor flag is not part of the count: a stored 0x8005 must come with 5 indices.
        const std::uint64_t count = rows[y].storedCount & ~kAnchorFlag;
        if (rows[y].indices.size() != count) {
            return Status::Failure("row " + std::to_string(y) + " says " + std::to_string(count) +
                                   " pixels but holds " + std::to_string(rows[y].indices.size()));
        }
        // The total matches what PutRows writes: 4 table bytes a row, plus each record's head and
        // indices.
        total += kRowRecordHeadBytes + count;
    }
    return total;
}

// Checks a layout: one offset a row, and each record (its head and the indices it says it holds)
// inside the record bytes; gives the bytes of the table and the records together.
Result<std::uint64_t> LayoutBytes(std::uint16_t imgY, const TilRowLayout& layout) {
    if (layout.offsets.size() != imgY) {
        return Status::Failure("the picture has " + std::to_string(imgY) + " rows but " +
                               std::to_string(layout.offsets.size()) + " row offsets were given");
    }
    // Layout offsets are counted from the start of `records`, not from byte 26.
    const std::uint64_t size = layout.records.size();
    for (std::size_t y = 0; y < layout.offsets.size(); ++y) {
        const std::uint64_t at = layout.offsets[y];
        std::uint64_t count = 0;
        // A head that does not fit leaves count at 0, and the check below then refuses the row
        // anyway, because at plus the head already passes size.
        if (at + kRowRecordHeadBytes <= size) {
            count = (layout.records[at + 2] | (layout.records[at + 3] << 8)) & ~kAnchorFlag;
        }
        if (at + kRowRecordHeadBytes + count > size) {
            return Status::Failure("row " + std::to_string(y) + "'s record at " +
                                   std::to_string(at) + " ends past the " + std::to_string(size) +
                                   " record bytes given");
        }
    }
    // Shared or overlapping records are counted once, since the record bytes are copied as a
    // single block.
    return 4 * std::uint64_t{imgY} + size;
}

// A row-record file of `rowBytes` bytes of table and records, which `putRows` writes from offset
// 26 on, and its palette block or palette number.
template <typename PutRowsFn>
TilEncoding EncodeRows(std::uint16_t imgX, std::uint16_t imgY, std::uint64_t rowBytes,
                       PutRowsFn putRows, const Palette* palette, std::int32_t paletteNumber,
                       const TilFiller& filler) {
    // The palette block sits directly after the rows, and only own-palette files make room for it.
    const std::uint64_t paletteAt = kPixelDataOffset + rowBytes;
    const std::uint64_t total = paletteAt + (palette != nullptr ? kPaletteBlockBytes : 0);
    TilEncoding encoding = Allocate(total);
    if (!encoding) return encoding;
    std::vector<std::uint8_t>& bytes = *encoding;
    PutHeader(bytes, filler, kTypeRows, imgX, imgY);
    putRows(bytes);
    if (palette != nullptr) {
        // Own palette: the flag is set to 1, and the reference holds the palette block's absolute
        // file offset.
        Put16(bytes, kType3PaletteFlagOffset, 1);
        Put32(bytes, kPaletteReferenceOffset, static_cast<std::uint32_t>(paletteAt));
        PutPaletteBlock(bytes, paletteAt, filler, *palette);
    } else {
        // Any value but 1 sends the reader to the palette file; the template's own survives.
        if (bytes[kType3PaletteFlagOffset] == 1 && bytes[kType3PaletteFlagOffset + 1] == 0) {
            Put16(bytes, kType3PaletteFlagOffset, 0);
        }
        // Without a palette, the reference field carries the palette number, written as its 32-bit
        // pattern.
        Put32(bytes, kPaletteReferenceOffset, static_cast<std::uint32_t>(paletteNumber));
    }
    return encoding;
}

TilEncoding EncodeRecords(std::uint16_t imgX, std::uint16_t imgY,
                          const std::vector<TilRowRecord>& rows, const Palette* palette,
                          std::int32_t paletteNumber, const TilFiller& filler) {
    const Result<std::uint64_t> rowBytes = RowBytes(imgY, rows);
    if (!rowBytes) return rowBytes.status();
    // The lambda is called once, after the header is in place, and reads `rows` by reference.
    return EncodeRows(
        imgX, imgY, *rowBytes, [&](std::vector<std::uint8_t>& out) { PutRows(out, rows); }, palette,
        paletteNumber, filler);
}

TilEncoding EncodeLayout(std::uint16_t imgX, std::uint16_t imgY, const TilRowLayout& layout,
                         const Palette* palette, std::int32_t paletteNumber,
                         const TilFiller& filler) {
    const Result<std::uint64_t> rowBytes = LayoutBytes(imgY, layout);
    if (!rowBytes) return rowBytes.status();
    // Each layout offset is shifted by the table size so that it counts from byte 26: with imgY 2
    // and offsets {0, 0}, both rows store 8 and share one record.
    const std::uint64_t table = 4 * std::uint64_t{imgY};
    auto put = [&](std::vector<std::uint8_t>& out) {
        for (std::size_t y = 0; y < layout.offsets.size(); ++y) {
            Put32(out, kPixelDataOffset + 4 * y,
                  static_cast<std::uint32_t>(table + layout.offsets[y]));
        }
        // The record bytes are copied unchanged right after the table.
        if (!layout.records.empty()) {
            std::memcpy(out.data() + kPixelDataOffset + table, layout.records.data(),
                        layout.records.size());
        }
    };
    return EncodeRows(imgX, imgY, *rowBytes, put, palette, paletteNumber, filler);
}

Status PictureSize(std::uint16_t imgX, std::uint16_t imgY, std::size_t given) {
    // A 64-bit product holds even 65535 x 65535 without wrapping.
    const std::uint64_t cells = std::uint64_t{imgX} * imgY;
    if (given == cells) return Status::Ok();
    return Status::Failure("a " + std::to_string(imgX) + " x " + std::to_string(imgY) +
                           " picture needs " + std::to_string(cells) + " pixels, " +
                           std::to_string(given) + " were given");
}

}  // namespace

TilEncoding EncodePaletted8(std::uint16_t imgX, std::uint16_t imgY,
                            const std::vector<std::uint8_t>& indices, const Palette& palette,
                            const TilFiller& filler) {
    if (Status size = PictureSize(imgX, imgY, indices.size()); !size) return size;
    // The palette block comes straight after the imgX x imgY index bytes.
    const std::uint64_t paletteAt = kPixelDataOffset + indices.size();
    TilEncoding encoding = Allocate(paletteAt + kPaletteBlockBytes);
    if (!encoding) return encoding;
    std::vector<std::uint8_t>& bytes = *encoding;
    PutHeader(bytes, filler, kTypeFlat, imgX, imgY);
    // Any non-zero flag means 8-bit indices; the template's own survives.
    if (bytes[kType1PaletteFlagOffset] == 0) bytes[kType1PaletteFlagOffset] = 1;
    // The reference is the absolute offset of the palette block.
    Put32(bytes, kPaletteReferenceOffset, static_cast<std::uint32_t>(paletteAt));
    if (!indices.empty()) {
        std::memcpy(bytes.data() + kPixelDataOffset, indices.data(), indices.size());
    }
    PutPaletteBlock(bytes, paletteAt, filler, palette);
    return encoding;
}

TilEncoding EncodeDirect16(std::uint16_t imgX, std::uint16_t imgY,
                           const std::vector<std::uint16_t>& pixels, const TilFiller& filler) {
    if (Status size = PictureSize(imgX, imgY, pixels.size()); !size) return size;
    // Two bytes for each pixel and no palette block.
    TilEncoding encoding = Allocate(kPixelDataOffset + 2 * std::uint64_t{pixels.size()});
    if (!encoding) return encoding;
    std::vector<std::uint8_t>& bytes = *encoding;
    PutHeader(bytes, filler, kTypeFlat, imgX, imgY);
    // A zero flag marks 16-bit pixels, so here the template's value is always overwritten.
    bytes[kType1PaletteFlagOffset] = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        Put16(bytes, kPixelDataOffset + 2 * i, pixels[i]);
    }
    return encoding;
}

TilEncoding EncodeRowsOwnPalette(std::uint16_t imgX, std::uint16_t imgY,
                                 const std::vector<TilRowRecord>& rows, const Palette& palette,
                                 const TilFiller& filler) {
    // The palette number is ignored when a palette is passed.
    return EncodeRecords(imgX, imgY, rows, &palette, 0, filler);
}

TilEncoding EncodeRowsSplPalette(std::uint16_t imgX, std::uint16_t imgY,
                                 const std::vector<TilRowRecord>& rows, std::int32_t paletteNumber,
                                 const TilFiller& filler) {
    // A null palette selects the branch that stores the palette number and clears a flag of 1.
    return EncodeRecords(imgX, imgY, rows, nullptr, paletteNumber, filler);
}

TilEncoding EncodeRowLayoutOwnPalette(std::uint16_t imgX, std::uint16_t imgY,
                                      const TilRowLayout& layout, const Palette& palette,
                                      const TilFiller& filler) {
    return EncodeLayout(imgX, imgY, layout, &palette, 0, filler);
}

TilEncoding EncodeRowLayoutSplPalette(std::uint16_t imgX, std::uint16_t imgY,
                                      const TilRowLayout& layout, std::int32_t paletteNumber,
                                      const TilFiller& filler) {
    return EncodeLayout(imgX, imgY, layout, nullptr, paletteNumber, filler);
}
