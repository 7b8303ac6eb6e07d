/*
 * Assembles a .til file in memory from values that chained setters record, each setter storing its
 * argument and returning the builder. Bytes() does the work in two passes over the same state. It
 * first sums the size: the header, then either the flat data or the row table plus its records,
 * then an optional palette block. It then writes into a zero-filled vector of exactly that size.
 * Setters may come in any order, but rows_ accumulates while data_ and each override keep only the
 * last call's value.
 */
#include "support/til_file_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "til/decoders.h"
#include "til/file_io.h"
#include "til/til_header.h"

namespace {

// Each kind of unread byte gets its own filler: header bytes, the bytes ahead of a palette's
// entries, and the gaps before row records, so they can be told apart in a dump.
constexpr std::uint8_t kUnreadFiller = 0xA5;
constexpr std::uint8_t kBlockFiller = 0xEE;
constexpr std::uint8_t kGapFiller = 0xCD;
constexpr std::size_t kPaletteBlockFillerSize = 8;

void PutBytes(std::vector<std::uint8_t>& out, std::uint64_t offset, const std::uint8_t* bytes,
              std::size_t count) {
    // The guard keeps memcpy from being handed the null data() an empty vector may return. The
    // caller has already sized out so that offset + count fits.
    if (count > 0) std::memcpy(out.data() + offset, bytes, count);
}

// Low byte first: 0x1234 appends 0x34, then 0x12.
void Append16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

TilBuilder& TilBuilder::type(std::uint16_t value) {
    type_ = value;
    return *this;
}

TilBuilder& TilBuilder::size(std::uint16_t imgX, std::uint16_t imgY) {
    imgX_ = imgX;
    imgY_ = imgY;
    return *this;
}

TilBuilder& TilBuilder::paletteInside(const Palette& palette) {
    palette_ = palette;
    return *this;
}

TilBuilder& TilBuilder::paletteNumber(std::int32_t n) {
    paletteNumber_ = n;
    return *this;
}

TilBuilder& TilBuilder::flag8(std::uint8_t value) {
    flag8_ = value;
    return *this;
}

TilBuilder& TilBuilder::flag16(std::uint16_t value) {
    flag16_ = value;
    return *this;
}

TilBuilder& TilBuilder::paletteReference(std::uint32_t value) {
    paletteReference_ = value;
    return *this;
}

// indices() and pixels16() both replace data_, so the later call wins. Bytes() reads data_ only
// when the type is not the row type.
TilBuilder& TilBuilder::indices(std::vector<std::uint8_t> values) {
    data_ = std::move(values);
    return *this;
}

TilBuilder& TilBuilder::pixels16(const std::vector<std::uint16_t>& values) {
    data_.clear();
    for (std::uint16_t v : values) Append16(data_, v);
    return *this;
}

TilBuilder& TilBuilder::row(std::uint16_t startFromRight, std::vector<std::uint8_t> indices) {
    // Clearing the anchor bit keeps a plain row from being read as anchored, whatever its length.
    auto count = static_cast<std::uint16_t>(indices.size() & ~std::size_t{kAnchorFlag});
    return rawRow(startFromRight, count, std::move(indices));
}

TilBuilder& TilBuilder::anchorRow(std::uint16_t startFromRight, std::vector<std::uint8_t> indices) {
    // The count is kept to its low 15 bits before the flag is added, so a length of 0x8001 stores
    // 1 plus the flag.
    auto count = static_cast<std::uint16_t>((indices.size() & 0x7FFF) | kAnchorFlag);
    return rawRow(startFromRight, count, std::move(indices));
}

TilBuilder& TilBuilder::rawRow(std::uint16_t startFromRight, std::uint16_t storedCount,
                               std::vector<std::uint8_t> bytes) {
    // An empty offset marks a row that gets a record of its own.
    rows_.push_back(Row{startFromRight, storedCount, std::move(bytes), std::nullopt});
    return *this;
}

TilBuilder& TilBuilder::rowOffset(std::uint32_t offset) {
    // Bytes() writes this offset into the table as given and lays down no record for it, so the
    // entry may point anywhere, even past the file.
    rows_.push_back(Row{0, 0, {}, offset});
    return *this;
}

TilBuilder& TilBuilder::recordsReversed() {
    reversed_ = true;
    return *this;
}

TilBuilder& TilBuilder::gapBetweenRecords(std::size_t bytes) {
    gap_ = bytes;
    return *this;
}

TilBuilder& TilBuilder::truncate(std::size_t length) {
    length_ = length;
    return *this;
}

std::vector<std::uint8_t> TilBuilder::Bytes() const {
    // The size is worked out first and the bytes are written in place, so the vector is allocated
    // once.
    std::size_t size = kPixelDataOffset;
    // For the row type, each table entry takes 4 bytes, and each row with a record adds its gap,
    // head and bytes; bare offsets add only their entry. Every other type carries data_ as is.
    if (type_ == kTypeRows) {
        size += 4 * rows_.size();
        for (const Row& r : rows_) {
            if (!r.offset) size += gap_ + kRowRecordHeadBytes + r.bytes.size();
        }
    } else {
        size += data_.size();
    }
    // The palette block starts right after the pixel data, and this position becomes the stored
    // reference.
    const std::size_t blockAt = size;
    if (palette_) size += kPaletteBlockFillerSize + palette_->size();

    // Bytes that nothing below writes stay 0.
    std::vector<std::uint8_t> out(size, 0);
    // Bytes that no reader looks at carry a filler, so a reader that strays onto them shows it.
    std::fill(out.begin() + kImgXOffset + 2, out.begin() + kType1PaletteFlagOffset, kUnreadFiller);
    // Two spans get the filler: from just after the width up to the type-1 flag byte, and from
    // just after that byte up to the type-3 flag.
    std::fill(out.begin() + kType1PaletteFlagOffset + 1, out.begin() + kType3PaletteFlagOffset,
              kUnreadFiller);
    Put16(out, kTypeOffset, type_);
    Put16(out, kImgYOffset, imgY_);
    Put16(out, kImgXOffset, imgX_);

    std::size_t at = kPixelDataOffset;
    if (type_ == kTypeRows) {
        // Records are laid down in k order, but each offset goes into slot i. With
        // recordsReversed() and three rows, row 2's record comes first, yet its offset still lands
        // in the third slot.
        const std::size_t tableStart = at;
        at += 4 * rows_.size();
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            const std::size_t i = reversed_ ? rows_.size() - 1 - k : k;
            const Row& r = rows_[i];
            std::uint32_t offset = 0;
            if (r.offset) {
                offset = *r.offset;
            } else {
                // Each record is preceded by gap_ filler bytes, and the offset points past them,
                // at the record's head.
                std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), gap_, kGapFiller);
                at += gap_;
                // Offsets count from the start of the table.
                offset = static_cast<std::uint32_t>(at - kPixelDataOffset);
                Put16(out, at, r.startFromRight);
                Put16(out, at + 2, r.storedCount);
                at += kRowRecordHeadBytes;
                PutBytes(out, at, r.bytes.data(), r.bytes.size());
                at += r.bytes.size();
            }
            Put32(out, tableStart + 4 * i, offset);
        }
    } else {
        // A short data_ just makes a shorter file, and the palette block still follows right after
        // it.
        PutBytes(out, at, data_.data(), data_.size());
    }

    std::uint32_t reference = 0;
    if (palette_) {
        // The reference is the block's start, not its entries, which lie kPaletteBlockFillerSize
        // bytes further on.
        reference = static_cast<std::uint32_t>(blockAt);
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(blockAt), kPaletteBlockFillerSize,
                    kBlockFiller);
        PutBytes(out, blockAt + kPaletteBlockFillerSize, palette_->data(), palette_->size());
        // The flag goes where the type reads it: the u16 for the row type, the single byte for any
        // other type.
        if (type_ == kTypeRows) {
            Put16(out, kType3PaletteFlagOffset, 1);
        } else {
            out[kType1PaletteFlagOffset] = 1;
        }
    } else if (paletteNumber_) {
        reference = static_cast<std::uint32_t>(*paletteNumber_);
    }
    // Overrides are applied last, so they replace whatever the palette calls derived.
    // paletteReference() wins over both the block offset and the number.
    if (flag8_) out[kType1PaletteFlagOffset] = *flag8_;
    if (flag16_) Put16(out, kType3PaletteFlagOffset, *flag16_);
    if (paletteReference_) reference = *paletteReference_;
    Put32(out, kPaletteReferenceOffset, reference);

    // Cutting only ever shortens: a length at or past the full size leaves the bytes whole.
    if (length_ && *length_ < out.size()) out.resize(*length_);
    return out;
}

std::vector<std::uint8_t> PaletteFileBytes(const Palette& palette) {
    // The whole vector starts as filler, and the entries overwrite all but the first
    // kPaletteBlockFillerSize bytes. This is the same layout as the block inside a .til file.
    std::vector<std::uint8_t> out(kPaletteBlockFillerSize + palette.size(), kBlockFiller);
    PutBytes(out, kPaletteBlockFillerSize, palette.data(), palette.size());
    return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // fclose runs even when fwrite came up short, so the file is never left open. A failed close,
    // which can lose buffered bytes, also yields false.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

std::vector<std::uint8_t> IndexRun(int count, int step, int first) {
    std::vector<std::uint8_t> out;
    // A negative count would become a huge size_t, so reserve takes at least 0, and the loop then
    // makes an empty run.
    out.reserve(static_cast<std::size_t>(std::max(count, 0)));
    // The cast wraps: count 3, step 100 and first 200 give 200, 44, 144.
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(first + i * step));
    return out;
}
