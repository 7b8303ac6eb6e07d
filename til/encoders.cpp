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
    std::memcpy(out.data(), filler.header.data(), kTilHeaderBytes);
    Put16(out, kTypeOffset, type);
    Put16(out, kImgYOffset, imgY);
    Put16(out, kImgXOffset, imgX);
}

// The palette block at `offset`: the template's 8 leading bytes, then the entries.
void PutPaletteBlock(std::vector<std::uint8_t>& out, std::uint64_t offset, const TilFiller& filler,
                     const Palette& palette) {
    std::memcpy(out.data() + offset, filler.paletteBlockHead.data(), kPaletteBlockSkip);
    std::memcpy(out.data() + offset + kPaletteBlockSkip, palette.data(), kPaletteBytes);
}

// Sizes the output, or says why it cannot be made.
bool Allocate(std::vector<std::uint8_t>& out, std::uint64_t bytes, std::string* error) {
    if (bytes > kMaxEncodedBytes) {
        *error = "the file would be larger than " + std::to_string(kMaxEncodedBytes >> 20) + " MiB";
        return false;
    }
    try {
        out.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return false;
    }
    return true;
}

constexpr std::uint64_t kPaletteBlockBytes = kPaletteBlockSkip + kPaletteBytes;

// The offset table and the records of a row-record file, from offset 26 on; returns the offset
// just past the last record.
std::uint64_t PutRows(std::vector<std::uint8_t>& out, const std::vector<TilRowRecord>& rows) {
    std::uint64_t record = 4 * static_cast<std::uint64_t>(rows.size());  // counted from byte 26
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const TilRowRecord& row = rows[y];
        Put32(out, kPixelDataOffset + 4 * y, static_cast<std::uint32_t>(record));
        const std::uint64_t at = kPixelDataOffset + record;
        Put16(out, at, row.startFromRight);
        Put16(out, at + 2, row.storedCount);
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
bool RowBytes(std::uint16_t imgY, const std::vector<TilRowRecord>& rows, std::uint64_t* bytes,
              std::string* error) {
    if (rows.size() != imgY) {
        *error = "the picture has " + std::to_string(imgY) + " rows but " +
                 std::to_string(rows.size()) + " row records were given";
        return false;
    }
    std::uint64_t total = 4 * static_cast<std::uint64_t>(rows.size());
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::uint64_t count = rows[y].storedCount & ~kAnchorFlag;
        if (rows[y].indices.size() != count) {
            *error = "row " + std::to_string(y) + " says " + std::to_string(count) +
                     " pixels but holds " + std::to_string(rows[y].indices.size());
            return false;
        }
        total += kRowRecordHeadBytes + count;
    }
    *bytes = total;
    return true;
}

TilEncoding EncodeRows(std::uint16_t imgX, std::uint16_t imgY,
                       const std::vector<TilRowRecord>& rows, const Palette* palette,
                       std::int32_t paletteNumber, const TilFiller& filler) {
    TilEncoding encoding;
    std::uint64_t rowBytes = 0;
    if (!RowBytes(imgY, rows, &rowBytes, &encoding.error)) return encoding;
    const std::uint64_t paletteAt = kPixelDataOffset + rowBytes;
    const std::uint64_t total = paletteAt + (palette != nullptr ? kPaletteBlockBytes : 0);
    if (!Allocate(encoding.bytes, total, &encoding.error)) return encoding;
    PutHeader(encoding.bytes, filler, kTypeRows, imgX, imgY);
    PutRows(encoding.bytes, rows);
    if (palette != nullptr) {
        Put16(encoding.bytes, kType3PaletteFlagOffset, 1);
        Put32(encoding.bytes, kPaletteReferenceOffset, static_cast<std::uint32_t>(paletteAt));
        PutPaletteBlock(encoding.bytes, paletteAt, filler, *palette);
    } else {
        // Any value but 1 sends the reader to the palette file; the template's own survives.
        if (encoding.bytes[kType3PaletteFlagOffset] == 1 &&
            encoding.bytes[kType3PaletteFlagOffset + 1] == 0) {
            Put16(encoding.bytes, kType3PaletteFlagOffset, 0);
        }
        Put32(encoding.bytes, kPaletteReferenceOffset, static_cast<std::uint32_t>(paletteNumber));
    }
    return encoding;
}

bool PictureSize(std::uint16_t imgX, std::uint16_t imgY, std::size_t given, std::string* error) {
    const std::uint64_t cells = std::uint64_t{imgX} * imgY;
    if (given == cells) return true;
    *error = "a " + std::to_string(imgX) + " x " + std::to_string(imgY) + " picture needs " +
             std::to_string(cells) + " pixels, " + std::to_string(given) + " were given";
    return false;
}

}  // namespace

TilEncoding EncodePaletted8(std::uint16_t imgX, std::uint16_t imgY,
                            const std::vector<std::uint8_t>& indices, const Palette& palette,
                            const TilFiller& filler) {
    TilEncoding encoding;
    if (!PictureSize(imgX, imgY, indices.size(), &encoding.error)) return encoding;
    const std::uint64_t paletteAt = kPixelDataOffset + indices.size();
    if (!Allocate(encoding.bytes, paletteAt + kPaletteBlockBytes, &encoding.error)) {
        return encoding;
    }
    PutHeader(encoding.bytes, filler, kTypeFlat, imgX, imgY);
    // Any non-zero flag means 8-bit indices; the template's own survives.
    if (encoding.bytes[kType1PaletteFlagOffset] == 0) encoding.bytes[kType1PaletteFlagOffset] = 1;
    Put32(encoding.bytes, kPaletteReferenceOffset, static_cast<std::uint32_t>(paletteAt));
    if (!indices.empty()) {
        std::memcpy(encoding.bytes.data() + kPixelDataOffset, indices.data(), indices.size());
    }
    PutPaletteBlock(encoding.bytes, paletteAt, filler, palette);
    return encoding;
}

TilEncoding EncodeDirect16(std::uint16_t imgX, std::uint16_t imgY,
                           const std::vector<std::uint16_t>& pixels, const TilFiller& filler) {
    TilEncoding encoding;
    if (!PictureSize(imgX, imgY, pixels.size(), &encoding.error)) return encoding;
    if (!Allocate(encoding.bytes, kPixelDataOffset + 2 * std::uint64_t{pixels.size()},
                  &encoding.error)) {
        return encoding;
    }
    PutHeader(encoding.bytes, filler, kTypeFlat, imgX, imgY);
    encoding.bytes[kType1PaletteFlagOffset] = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        Put16(encoding.bytes, kPixelDataOffset + 2 * i, pixels[i]);
    }
    return encoding;
}

TilEncoding EncodeRowsOwnPalette(std::uint16_t imgX, std::uint16_t imgY,
                                 const std::vector<TilRowRecord>& rows, const Palette& palette,
                                 const TilFiller& filler) {
    return EncodeRows(imgX, imgY, rows, &palette, 0, filler);
}

TilEncoding EncodeRowsSplPalette(std::uint16_t imgX, std::uint16_t imgY,
                                 const std::vector<TilRowRecord>& rows, std::int32_t paletteNumber,
                                 const TilFiller& filler) {
    return EncodeRows(imgX, imgY, rows, nullptr, paletteNumber, filler);
}
