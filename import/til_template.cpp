#include "import/til_template.h"

#include <new>

#include "import/picture.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/foreign_file.h"
#include "til/palette.h"
#include "til/til_header.h"

namespace {

void ReadRows(std::FILE* file, std::uint64_t length, TilTemplate& tmpl, int alignMode,
              std::string* error) {
    tmpl.rows.resize(tmpl.imgY);
    std::uint64_t total = 0;
    for (std::uint32_t y = 0; y < tmpl.imgY; ++y) {
        const std::uint64_t record = kPixelDataOffset + ReadU32At(file, kPixelDataOffset + 4 * y);
        TilRowRecord& row = tmpl.rows[y];
        // A record past the end of the file reads as an empty row.
        if (record >= length) continue;
        row.startFromRight = ReadU16At(file, record);
        row.storedCount = ReadU16At(file, record + 2);
        const std::uint64_t count = row.storedCount & ~kAnchorFlag;
        total += count;
        if (total > kMaxEncodedBytes) {
            *error = "the template's rows hold more than 1 GiB";
            return;
        }
        row.indices.resize(count);
        ReadAt(file, record + kRowRecordHeadBytes, row.indices.data(), count);
    }
    tmpl.cells.assign(tmpl.CellCount(), 0);
    tmpl.covered.assign(tmpl.CellCount(), 0);
    for (std::uint32_t y = 0; y < tmpl.imgY; ++y) {
        const TilRowRecord& row = tmpl.rows[y];
        const std::int64_t start =
            RowStart(alignMode, tmpl.imgX, row.startFromRight, row.storedCount);
        for (std::size_t k = 0; k < row.indices.size(); ++k) {
            const std::int64_t x = start + static_cast<std::int64_t>(k);
            if (x < 0 || x >= tmpl.imgX) continue;
            const std::uint64_t cell = std::uint64_t{y} * tmpl.imgX + static_cast<std::uint64_t>(x);
            tmpl.cells[cell] = row.indices[k];
            tmpl.covered[cell] = 1;
        }
    }
}

}  // namespace

TemplateRead ReadTilTemplate(std::FILE* file, std::int64_t length, int alignMode) {
    TemplateRead read;
    TilTemplate& tmpl = read.tmpl;
    const std::uint64_t size = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    ReadAt(file, 0, tmpl.filler.header.data(), kTilHeaderBytes);
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(tmpl.filler.header);
    if (!facts) {
        const ForeignFile foreign = RecogniseForeignFile(file, {});
        if (foreign.kind == ForeignFile::Kind::Unknown) {
            read.error = "the template has type " + std::to_string(ReadU16At(file, kTypeOffset)) +
                         ", which no decoder reads";
        } else {
            read.error = foreign.what + ", not a .til file (the template is the .til file the " +
                         "picture was exported from)";
        }
        return read;
    }
    tmpl.type = facts->type;
    tmpl.sub = facts->sub;
    tmpl.imgX = static_cast<std::uint16_t>(facts->width);
    tmpl.imgY = static_cast<std::uint16_t>(facts->height);
    if (tmpl.CellCount() > kMaxImportPixels) {
        read.error = "the template has more than 2^28 pixels";
        return read;
    }
    const std::uint32_t reference = facts->paletteReference;
    if (tmpl.sub == 1) {
        ReadAt(file, reference, tmpl.filler.paletteBlockHead.data(), kPaletteBlockSkip);
        ReadPaletteBlock(file, reference, tmpl.palette);
    } else if (tmpl.type == kTypeRows) {
        tmpl.paletteNumber = static_cast<std::int32_t>(reference);
    }
    try {
        if (tmpl.type == kTypeRows) {
            ReadRows(file, size, tmpl, alignMode, &read.error);
        } else if (tmpl.sub == 1) {
            tmpl.cells.assign(tmpl.CellCount(), 0);
            ReadAt(file, kPixelDataOffset, tmpl.cells.data(), tmpl.cells.size());
        } else {
            std::vector<std::uint8_t> bytes(2 * tmpl.CellCount());
            ReadAt(file, kPixelDataOffset, bytes.data(), bytes.size());
            tmpl.pixels16.resize(tmpl.CellCount());
            for (std::size_t i = 0; i < tmpl.pixels16.size(); ++i) {
                tmpl.pixels16[i] =
                    static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            }
        }
    } catch (const std::bad_alloc&) {
        read.error = "out of memory for the template";
    }
    return read;
}
