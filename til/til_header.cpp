/*
 * Reads the header of a .til file, from the open file in the image state or from bytes in memory,
 * through ParseTilHeader alone, so both paths decide the same kind. ReadTilHeader must run before
 * KindOf, NeedsPaletteFile or HeaderFactsOf, which rely on the type and sub it stores; the palette
 * reference is read again from the file at offset 22.
 */
#include "til/til_header.h"

#include <array>
#include <cstdio>

#include "til/file_io.h"

TilHeaderFields ParseTilHeader(std::span<const std::uint8_t> head) {
    // Assembles count bytes little-endian from at: bytes 0x40, 0x01 give 0x0140 = 320. A byte past
    // the end of head reads as 0, so a short span yields zeros.
    const auto little = [head](std::uint64_t at, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t byte = at + i < head.size() ? head[at + i] : 0;
            value |= byte << (8 * i);
        }
        return value;
    };
    TilHeaderFields fields;
    fields.type = static_cast<std::int32_t>(little(kTypeOffset, 2));
    fields.imgY = static_cast<std::int32_t>(little(kImgYOffset, 2));
    fields.imgX = static_cast<std::int32_t>(little(kImgXOffset, 2));
    fields.type1Flag = static_cast<std::uint8_t>(little(kType1PaletteFlagOffset, 1));
    fields.type3Flag = static_cast<std::uint16_t>(little(kType3PaletteFlagOffset, 2));
    fields.paletteReference = little(kPaletteReferenceOffset, 4);
    return fields;
}

bool ReadTilHeader(TilImage& image) {
    std::array<std::uint8_t, kTilHeaderBytes> head{};
    ReadAt(image.tilFile.get(), 0, head.data(), head.size());  // past the end: zeros
    const TilHeaderFields fields = ParseTilHeader(head);
    image.type = fields.type;
    image.imgY = fields.imgY;
    image.imgX = fields.imgX;
    // The type and both dimensions are stored before the kind is checked, so a type without a
    // decoder can still be reported; only sub stays as it was.
    const std::optional<TilKind> kind = fields.Kind();
    if (!kind) return false;
    image.sub = SubOf(*kind);
    return true;
}

std::int32_t ReadPaletteNumber(const TilImage& image) {
    // The u32 is reinterpreted as signed: 0xFFFFFFFF reads as -1, which names 0.spl.
    return static_cast<std::int32_t>(ReadU32At(image.tilFile.get(), kPaletteReferenceOffset));
}

std::string PaletteFileName(std::int32_t paletteNumber) {
    // The sum is formed in unsigned arithmetic, so the largest number wraps instead of overflowing.
    std::int32_t next = static_cast<std::int32_t>(static_cast<std::uint32_t>(paletteNumber) + 1u);
    // Room for the longest result, -2147483648.spl: 15 characters and the terminator.
    char name[32];
    std::snprintf(name, sizeof name, "%d.spl", static_cast<int>(next));
    return name;
}

bool NeedsPaletteFile(const TilImage& image) { return KindOf(image) == TilKind::RowsSplPalette; }

std::string TilHeaderFacts::PaletteFileName() const {
    return ::PaletteFileName(static_cast<std::int32_t>(paletteReference));
}

std::optional<TilHeaderFacts> HeaderFactsOf(const TilImage& image) {
    const std::optional<TilKind> kind = KindOf(image);
    if (!kind) return std::nullopt;
    TilHeaderFacts facts;
    facts.kind = *kind;
    facts.width = image.imgX;
    facts.height = image.imgY;
    facts.paletteReference = ReadU32At(image.tilFile.get(), kPaletteReferenceOffset);
    return facts;
}

std::optional<TilHeaderFacts> ReadHeaderFacts(std::span<const std::uint8_t> head) {
    const TilHeaderFields fields = ParseTilHeader(head);
    const std::optional<TilKind> kind = fields.Kind();
    if (!kind) return std::nullopt;
    TilHeaderFacts facts;
    facts.kind = *kind;
    facts.height = fields.imgY;
    facts.width = fields.imgX;
    facts.paletteReference = fields.paletteReference;
    return facts;
}
