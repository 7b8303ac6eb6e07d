#include "til/til_header.h"

#include <cstdio>

#include "til/file_io.h"

void ReadTilHeader(TilImage& image) {
    std::FILE* file = image.tilFile.get();
    image.type = ReadU16At(file, kTypeOffset);
    image.imgY = ReadU16At(file, kImgYOffset);
    image.imgX = ReadU16At(file, kImgXOffset);
}

bool ReadTilSub(TilImage& image) {
    if (image.type != kTypeFlat && image.type != kTypeRows) return false;
    std::FILE* file = image.tilFile.get();
    const std::optional<TilKind> kind =
        KindFromHeader(image.type, ReadU8At(file, kType1PaletteFlagOffset),
                       ReadU16At(file, kType3PaletteFlagOffset));
    image.sub = SubOf(*kind);
    return true;
}

std::int32_t ReadPaletteNumber(const TilImage& image) {
    return static_cast<std::int32_t>(ReadU32At(image.tilFile.get(), kPaletteReferenceOffset));
}

std::string PaletteFileName(std::int32_t paletteNumber) {
    // The sum is formed in unsigned arithmetic, so the largest number wraps instead of overflowing.
    std::int32_t next = static_cast<std::int32_t>(static_cast<std::uint32_t>(paletteNumber) + 1u);
    char name[32];
    std::snprintf(name, sizeof name, "%d.spl", static_cast<int>(next));
    return name;
}

bool NeedsPaletteFile(const TilImage& image) {
    return KindOf(image) == TilKind::RowsSplPalette;
}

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
    const auto little = [head](std::uint64_t at, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t byte = at + i < head.size() ? head[at + i] : 0;
            value |= byte << (8 * i);
        }
        return value;
    };
    const std::optional<TilKind> kind =
        KindFromHeader(static_cast<std::int32_t>(little(kTypeOffset, 2)),
                       static_cast<std::uint8_t>(little(kType1PaletteFlagOffset, 1)),
                       static_cast<std::uint16_t>(little(kType3PaletteFlagOffset, 2)));
    if (!kind) return std::nullopt;
    TilHeaderFacts facts;
    facts.kind = *kind;
    facts.height = static_cast<std::int32_t>(little(kImgYOffset, 2));
    facts.width = static_cast<std::int32_t>(little(kImgXOffset, 2));
    facts.paletteReference = little(kPaletteReferenceOffset, 4);
    return facts;
}
