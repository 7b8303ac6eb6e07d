// The words of the codec for what a .til file is and how its rows are placed: the four kinds that
// have a decoder and the three row alignments, each with the name a modder types and its parsing.
// The header stores a kind as a type and a palette flag; KindFromHeader is the one rule that
// turns them into a kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The kinds that have a decoder (and an encoder).
enum class TilKind {
    Paletted8,       // type 1 sub 1: 8-bit indices, the palette block inside
    Direct16,        // type 1 sub 0: 16-bit colours (RGB565)
    RowsOwnPalette,  // type 3 sub 1: row records, the palette block inside
    RowsSplPalette,  // type 3 sub 0: row records, the palette in a numbered palette file
};

// The header's type of each kind.
constexpr std::int32_t kTypeFlat = 1;  // type 1: every pixel stored, rows from the top
constexpr std::int32_t kTypeRows = 3;  // type 3: row offset table and row records

// The subs of each type, as KindFromHeader decides them.
constexpr std::int32_t kSubDirect16 = 0;       // type 1: 16-bit colours
constexpr std::int32_t kSubPaletted8 = 1;      // type 1: 8-bit indices, the palette block inside
constexpr std::int32_t kSubPaletteFile = 0;    // type 3: the palette in a numbered palette file
constexpr std::int32_t kSubPaletteInside = 1;  // type 3: the palette block inside

// The kind a header declares: `type1Flag` is the byte at 16 that a type-1 file reads (any non-zero
// value marks 8-bit indices), `type3Flag` the u16 at 20 that a type-3 file reads (only exactly 1
// means the palette lies inside; 0, 2 or 256 name a palette file). Nothing for any other type.
constexpr std::optional<TilKind> KindFromHeader(std::int32_t type, std::uint8_t type1Flag,
                                                std::uint16_t type3Flag) {
    if (type == kTypeFlat) return type1Flag != 0 ? TilKind::Paletted8 : TilKind::Direct16;
    if (type == kTypeRows) {
        return type3Flag == 1 ? TilKind::RowsOwnPalette : TilKind::RowsSplPalette;
    }
    return std::nullopt;
}

// The kind of a type and sub as the image state holds them; nothing for a type without a decoder.
constexpr std::optional<TilKind> KindOf(std::int32_t type, std::int32_t sub) {
    if (type == kTypeFlat) return sub == kSubDirect16 ? TilKind::Direct16 : TilKind::Paletted8;
    if (type == kTypeRows) {
        return sub == kSubPaletteInside ? TilKind::RowsOwnPalette : TilKind::RowsSplPalette;
    }
    return std::nullopt;
}

constexpr std::int32_t TypeOf(TilKind kind) {
    return kind == TilKind::Paletted8 || kind == TilKind::Direct16 ? kTypeFlat : kTypeRows;
}

constexpr std::int32_t SubOf(TilKind kind) {
    switch (kind) {
        case TilKind::Paletted8:
            return kSubPaletted8;
        case TilKind::Direct16:
            return kSubDirect16;
        case TilKind::RowsOwnPalette:
            return kSubPaletteInside;
        case TilKind::RowsSplPalette:
            return kSubPaletteFile;
    }
    return 0;
}

// Row-record kinds (type 3): a row offset table, row records, rows placed by an alignment.
constexpr bool HasRows(TilKind kind) {
    return kind == TilKind::RowsOwnPalette || kind == TilKind::RowsSplPalette;
}

// Every kind but the 16-bit one draws its pixels through a palette.
constexpr bool IsPaletted(TilKind kind) { return kind != TilKind::Direct16; }

// Every kind, in the order their names are listed (tilconv's help, the Python module's KINDS).
inline constexpr TilKind kTilKinds[] = {TilKind::Paletted8, TilKind::Direct16,
                                        TilKind::RowsOwnPalette, TilKind::RowsSplPalette};

// "paletted", "rgb565", "sprite" or "sprite-spl": the words a modder uses for the four kinds
// (tilconv's --kind, the Python module's kind).
std::string_view KindName(TilKind kind);

// The kind a modder names with one of KindName's words; nothing for any other word.
std::optional<TilKind> KindNamed(std::string_view name);

// How the row decoders place a row. Any value outside the three places rows as Left does (the
// viewer keeps whatever value it was given).
enum class RowAlign : std::int32_t {
    Left = 0,    // every row starts at column 0
    Offset = 1,  // a row starts startFromRight columns left of the right edge
    Right = 2,   // a row ends at the right edge
};

// Every alignment, in the order of the viewer's buttons.
inline constexpr RowAlign kRowAligns[] = {RowAlign::Left, RowAlign::Offset, RowAlign::Right};

// "left", "offset" or "right" (the viewer's "<", "x" and ">" buttons); any other value places rows
// as Left does and is named "left".
std::string_view AlignName(RowAlign align);

// The alignment named by one of AlignName's words (the words a PNG's export record holds); nothing
// for any other text.
std::optional<RowAlign> AlignNamed(std::string_view name);

// The alignment an option names, by one of AlignName's words or by its number ("0", "1", "2", as
// tilconv's -a takes it); nothing for any other text.
std::optional<RowAlign> AlignArgument(std::string_view text);

// The alignment of a number 0, 1 or 2; nothing for any other number.
std::optional<RowAlign> AlignNumbered(std::int64_t number);
