/*
 * Reads a .til file as the template a picture is imported against, in two steps. ReadTemplateHead
 * takes the header: it checks the kind and the size against the picture and the pixel limit, then
 * reads the palette block or keeps the palette number. ReadTemplateBody then needs the kind and
 * size the head set. It reads either the index bytes, the 16-bit values, or the row records for
 * kinds with rows. Row records are gathered into merged stretches, read once into recordBytes, and
 * then laid onto the cells as the chosen alignment places them.
 */
#include "import/til_template.h"

#include <algorithm>
#include <new>

#include "import/picture.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/foreign_file.h"
#include "til/palette.h"
#include "til/til_header.h"

namespace {

// A record's place in the file: its head to the last index it claims, end excluded.
struct Claim {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

// Each row's record offset comes from a table of 4-byte values at kPixelDataOffset, counted from
// kPixelDataOffset. Every record claims its head plus RecordLength(y) index bytes.
Status ReadRows(std::FILE* file, std::uint64_t length, TilTemplate& tmpl, RowAlign alignMode) {
    tmpl.rows.resize(tmpl.imgY);
    std::vector<Claim> claims;
    std::vector<std::uint64_t> recordAt(tmpl.imgY, 0);
    for (std::uint32_t y = 0; y < tmpl.imgY; ++y) {
        const std::uint64_t record = kPixelDataOffset + ReadU32At(file, kPixelDataOffset + 4 * y);
        TemplateRow& row = tmpl.rows[y];
        // A record past the end of the file reads as an empty row.
        if (record >= length) continue;
        row.startFromRight = ReadU16At(file, record);
        row.storedCount = ReadU16At(file, record + 2);
        // Rows skipped above keep 0 here and an unset stretch; the placing loop below passes over
        // them.
        recordAt[y] = record;
        claims.push_back({record, record + kRowRecordHeadBytes + tmpl.RecordLength(y)});
    }
    // Rows that share a record, or whose records overlap, share a stretch: what is read is never
    // more than the file holds. Records that only touch stay apart.
    std::sort(claims.begin(), claims.end(),
              [](const Claim& a, const Claim& b) { return a.from < b.from; });
    std::vector<Claim> merged;
    for (const Claim& c : claims) {
        // The strict < keeps touching records apart. For example, [100,110) and [105,120) merge
        // into [100,120), while a following [120,130) starts a new stretch.
        if (!merged.empty() && c.from < merged.back().to) {
            merged.back().to = std::max(merged.back().to, c.to);
        } else {
            merged.push_back(c);
        }
    }
    std::uint64_t total = 0;
    tmpl.stretches.resize(merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        TemplateStretch& stretch = tmpl.stretches[i];
        stretch.length = merged[i].to - merged[i].from;
        stretch.at = total;
        // Only bytes before the file's end are kept. A stretch [100,120) in a 115-byte file has
        // length 20 and held 15.
        stretch.held = std::min(merged[i].to, length) - merged[i].from;
        total += stretch.held;
    }
    // The limit counts bytes the file holds, not what the records claim, so inflated storedCounts
    // cannot force a large allocation.
    if (total > kMaxEncodedBytes) {
        return Status::Failure("the template's rows hold more than 1 GiB", StatusCode::Refused);
    }
    tmpl.recordBytes.resize(total);
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const TemplateStretch& stretch = tmpl.stretches[i];
        ReadAt(file, merged[i].from, tmpl.recordBytes.data() + stretch.at, stretch.held);
    }
    for (std::uint32_t y = 0; y < tmpl.imgY; ++y) {
        TemplateRow& row = tmpl.rows[y];
        const std::uint64_t record = recordAt[y];
        if (record == 0) continue;
        // upper_bound finds the first stretch starting after the record, and the one before it
        // starts at or before it. Every kept record began a claim that was merged, so it lies
        // inside that stretch, and merged is non-empty.
        const auto in = std::prev(
            std::upper_bound(merged.begin(), merged.end(), record,
                             [](std::uint64_t offset, const Claim& c) { return offset < c.from; }));
        const auto index = static_cast<std::size_t>(in - merged.begin());
        row.stretch = static_cast<std::uint32_t>(index);
        row.inStretch = record - in->from;
        const std::uint64_t indicesFrom = record + kRowRecordHeadBytes;
        const std::uint64_t indicesTo =
            std::min<std::uint64_t>(indicesFrom + tmpl.RecordLength(y), length);
        // This is 0 when the record's head already runs past the file's end, so Record and the
        // cell loop read none of its bytes.
        row.held =
            indicesTo > indicesFrom ? static_cast<std::uint32_t>(indicesTo - indicesFrom) : 0;
        row.at = tmpl.stretches[index].at + row.inStretch + kRowRecordHeadBytes;
    }
    // Only the cells a row reaches inside the picture are looked at, however long its record.
    tmpl.cells.assign(tmpl.CellCount(), 0);
    tmpl.covered.assign(tmpl.CellCount(), 0);
    for (std::uint32_t y = 0; y < tmpl.imgY; ++y) {
        const TemplateRow& row = tmpl.rows[y];
        const std::int64_t count = tmpl.RecordLength(y);
        const std::int64_t start =
            RowStart(alignMode, tmpl.imgX, row.startFromRight, row.storedCount);
        // These clip the record to the picture's width. With imgX 10, start -3 and count 8, k runs
        // 3..7 onto cells 0..4. With start 6, k runs 0..3 onto cells 6..9.
        const std::int64_t first = std::max<std::int64_t>(0, -start);
        const std::int64_t end = std::min<std::int64_t>(count, tmpl.imgX - start);
        for (std::int64_t k = first; k < end; ++k) {
            const std::uint64_t cell =
                std::uint64_t{y} * tmpl.imgX + static_cast<std::uint64_t>(start + k);
            // Cells past the bytes the file holds show index 0 but still count as covered.
            tmpl.cells[cell] = k < row.held ? tmpl.recordBytes[row.at + k] : 0;
            tmpl.covered[cell] = 1;
        }
    }
    return Status::Ok();
}

}  // namespace

// The indices are sized to the claimed length, and only the first `held` come from the file, so
// the rest stay 0. A row with no record has held 0 and yields zeros.
TilRowRecord TilTemplate::Record(std::size_t y) const {
    const TemplateRow& row = rows[y];
    TilRowRecord record;
    record.startFromRight = row.startFromRight;
    record.storedCount = row.storedCount;
    record.indices.assign(RecordLength(y), 0);
    std::copy_n(recordBytes.begin() + static_cast<std::ptrdiff_t>(row.at), row.held,
                record.indices.begin());
    return record;
}

// The Unknown case reports the raw type number read at kTypeOffset.
std::string NotATemplate(std::FILE* file) {
    const ForeignFile foreign = RecogniseForeignFile(file, {});
    if (foreign.kind == ForeignFile::Kind::Unknown) {
        return "the template has type " + std::to_string(ReadU16At(file, kTypeOffset)) +
               ", which no decoder reads";
    }
    return foreign.what + ", not a .til file (the template is the .til file the " +
           "picture was exported from)";
}

std::string SizeMismatch(PictureSize picture, PictureSize tmpl) {
    return "the picture is " + std::to_string(picture.width) + " x " +
           std::to_string(picture.height) + " but its template is " + std::to_string(tmpl.width) +
           " x " + std::to_string(tmpl.height);
}

// Every failure here is Refused. The size mismatch is checked before the pixel limit, so a
// wrong-sized template is named as such. The width and height are cut to 16 bits to fit imgX and
// imgY.
TemplateRead ReadTemplateHead(std::FILE* file, std::optional<PictureSize> picture) {
    TilTemplate tmpl;
    ReadAt(file, 0, tmpl.filler.header.data(), kTilHeaderBytes);
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(tmpl.filler.header);
    if (!facts) return Status::Failure(NotATemplate(file), StatusCode::Refused);
    tmpl.kind = facts->kind;
    tmpl.imgX = static_cast<std::uint16_t>(facts->width);
    tmpl.imgY = static_cast<std::uint16_t>(facts->height);
    if (picture && (picture->width != tmpl.imgX || picture->height != tmpl.imgY)) {
        return Status::Failure(SizeMismatch(*picture, {tmpl.imgX, tmpl.imgY}), StatusCode::Refused);
    }
    if (tmpl.CellCount() > kMaxImportPixels) {
        return Status::Failure("the template has more than 2^28 pixels", StatusCode::Refused);
    }
    const std::uint32_t reference = facts->paletteReference;
    // Only these kinds carry a palette block at the reference offset. RowsSplPalette keeps the
    // reference itself as its palette number.
    if (tmpl.kind == TilKind::Paletted8 || tmpl.kind == TilKind::RowsOwnPalette) {
        ReadAt(file, reference, tmpl.filler.paletteBlockHead.data(), kPaletteBlockSkip);
        ReadPaletteBlock(file, reference, tmpl.palette);
    } else if (tmpl.kind == TilKind::RowsSplPalette) {
        tmpl.paletteNumber = static_cast<std::int32_t>(reference);
    }
    return tmpl;
}

Status ReadTemplateBody(std::FILE* file, std::int64_t length, RowAlign alignMode,
                        TilTemplate& tmpl) {
    // A negative or zero length makes every record look past the end, so rows come out empty.
    const std::uint64_t size = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    // Allocation failures from any branch, such as assign, resize or vector growth, become
    // NoMemory instead of escaping.
    try {
        if (HasRows(tmpl.kind)) {
            if (Status rows = ReadRows(file, size, tmpl, alignMode); !rows) return rows;
        } else if (tmpl.kind == TilKind::Paletted8) {
            tmpl.cells.assign(tmpl.CellCount(), 0);
            ReadAt(file, kPixelDataOffset, tmpl.cells.data(), tmpl.cells.size());
        } else {
            // Read a stretch at a time: no buffer of the whole announced size beside the values.
            tmpl.pixels16.assign(tmpl.CellCount(), 0);
            // 64 KiB holds 32768 values, so 100000 cells are read as 32768, 32768, 32768 and 1696.
            // A short read stops the loop, and the cells not reached keep the zeros from assign.
            std::vector<std::uint8_t> bytes(64 * 1024);
            for (std::uint64_t cell = 0; cell < tmpl.CellCount();) {
                const std::uint64_t n =
                    std::min<std::uint64_t>(bytes.size() / 2, tmpl.CellCount() - cell);
                const std::size_t got =
                    ReadAt(file, kPixelDataOffset + 2 * cell, bytes.data(), 2 * n);
                for (std::uint64_t i = 0; i < n; ++i) {
                    tmpl.pixels16[cell + i] =
                        static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                }
                cell += n;
                if (got < 2 * n) break;  // the rest of the file is not there: zeros
            }
        }
    } catch (const std::bad_alloc&) {
        return Status::Failure("out of memory for the template", StatusCode::NoMemory);
    }
    return Status::Ok();
}

// The body is read only after the head succeeds, and it fills the template the head returned in
// place.
TemplateRead ReadTilTemplate(std::FILE* file, std::int64_t length, RowAlign alignMode,
                             std::optional<PictureSize> picture) {
    TemplateRead read = ReadTemplateHead(file, picture);
    if (!read) return read;
    if (Status body = ReadTemplateBody(file, length, alignMode, *read); !body) return body;
    return read;
}
