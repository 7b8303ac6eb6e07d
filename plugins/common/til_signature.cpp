#include "plugins/common/til_signature.h"

#include "til/palette.h"

namespace {

// The whole palette block (8 bytes not read, then the entries).
constexpr std::uint64_t kPaletteBlockBytes = kPaletteBlockSkip + kPaletteBytes;

}  // namespace

bool LooksLikeTil(std::span<const std::uint8_t> head, std::optional<std::uint64_t> fileLength) {
    if (head.size() < kTilHeaderBytes) return false;
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(head);
    if (!facts || facts->width == 0 || facts->height == 0) return false;

    const std::uint64_t pixels = facts->Pixels();
    // Where the pixel data (type 1) or the row offset table (type 3) ends.
    std::uint64_t dataEnd = kPixelDataOffset;
    const bool rows = HasRows(facts->kind);
    if (!rows) {
        dataEnd += pixels * (facts->Paletted() ? 1 : 2);
    } else {
        dataEnd += 4 * static_cast<std::uint64_t>(facts->height);
    }
    // The offset table of a row-record file is read whole before any palette block.
    const std::uint64_t firstPaletteByte =
        rows ? dataEnd : static_cast<std::uint64_t>(kPixelDataOffset);
    const bool paletteInside =
        facts->kind == TilKind::Paletted8 || facts->kind == TilKind::RowsOwnPalette;
    if (paletteInside && facts->paletteReference < firstPaletteByte) return false;
    if (!fileLength) return true;
    if (dataEnd > *fileLength) return false;
    return !paletteInside || facts->paletteReference + kPaletteBlockBytes <= *fileLength;
}
