#include "plugins/common/til_signature.h"

#include "til/palette.h"

namespace {

std::uint32_t Little(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t byte = at + i < bytes.size() ? bytes[at + i] : 0;
        value |= byte << (8 * i);
    }
    return value;
}

// The whole palette block (8 bytes not read, then the entries).
constexpr std::uint64_t kPaletteBlockBytes = kPaletteBlockSkip + kPaletteBytes;

}  // namespace

std::optional<TilHeaderFacts> ReadHeaderFacts(std::span<const std::uint8_t> head) {
    TilHeaderFacts facts;
    facts.type = static_cast<std::int32_t>(Little(head, kTypeOffset, 2));
    facts.height = static_cast<std::int32_t>(Little(head, kImgYOffset, 2));
    facts.width = static_cast<std::int32_t>(Little(head, kImgXOffset, 2));
    facts.paletteReference = Little(head, kPaletteReferenceOffset, 4);
    if (facts.type == kTypeFlat) {
        facts.sub = Little(head, kType1PaletteFlagOffset, 1) != 0 ? 1 : 0;
    } else if (facts.type == kTypeRows) {
        facts.sub = Little(head, kType3PaletteFlagOffset, 2) == 1 ? 1 : 0;
    } else {
        return std::nullopt;
    }
    return facts;
}

bool LooksLikeTil(std::span<const std::uint8_t> head, std::optional<std::uint64_t> fileLength) {
    if (head.size() < kTilHeaderBytes) return false;
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(head);
    if (!facts || facts->width == 0 || facts->height == 0) return false;

    const std::uint64_t pixels = facts->Pixels();
    // Where the pixel data (type 1) or the row offset table (type 3) ends.
    std::uint64_t dataEnd = kPixelDataOffset;
    if (facts->type == kTypeFlat) {
        dataEnd += pixels * (facts->sub != 0 ? 1 : 2);
    } else {
        dataEnd += 4 * static_cast<std::uint64_t>(facts->height);
    }
    // The offset table of a row-record file is read whole before any palette block.
    const std::uint64_t firstPaletteByte =
        facts->type == kTypeRows ? dataEnd : static_cast<std::uint64_t>(kPixelDataOffset);
    const bool paletteInside = facts->sub == 1;
    if (paletteInside && facts->paletteReference < firstPaletteByte) return false;
    if (!fileLength) return true;
    if (dataEnd > *fileLength) return false;
    return !paletteInside || facts->paletteReference + kPaletteBlockBytes <= *fileLength;
}

std::string PaletteFileNameOf(const TilHeaderFacts& facts) {
    return PaletteFileName(static_cast<std::int32_t>(facts.paletteReference));
}
