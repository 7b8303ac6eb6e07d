/*
 * Maps the four decoded kinds and three row alignments to and from their words by a linear search
 * of two small tables; names match exactly, case included.
 */
#include "til/til_kind.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TilKind, std::string_view>, 4> kKindNames{{
    {TilKind::Paletted8, "paletted"},
    {TilKind::Direct16, "rgb565"},
    {TilKind::RowsOwnPalette, "sprite"},
    {TilKind::RowsSplPalette, "sprite-spl"},
}};

constexpr std::array<std::pair<RowAlign, std::string_view>, 3> kAlignNames{{
    {RowAlign::Left, "left"},
    {RowAlign::Offset, "offset"},
    {RowAlign::Right, "right"},
}};

}  // namespace

std::string_view KindName(TilKind kind) {
    for (const auto& [each, name] : kKindNames) {
        if (each == kind) return name;
    }
    return {};
}

std::optional<TilKind> KindNamed(std::string_view name) {
    for (const auto& [kind, each] : kKindNames) {
        if (each == name) return kind;
    }
    return std::nullopt;
}

std::string_view AlignName(RowAlign align) {
    for (const auto& [each, name] : kAlignNames) {
        if (each == align) return name;
    }
    // An alignment outside the table is named "left", as the row decoders place it.
    return "left";
}

std::optional<RowAlign> AlignNamed(std::string_view name) {
    for (const auto& [align, each] : kAlignNames) {
        if (each == name) return align;
    }
    return std::nullopt;
}

std::optional<RowAlign> AlignArgument(std::string_view text) {
    // Only one digit counts as a number: "1" gives Offset and "7" nothing, while "01" goes to the
    // name lookup and finds nothing.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return AlignNumbered(text[0] - '0');
    return AlignNamed(text);
}

std::optional<RowAlign> AlignNumbered(std::int64_t number) {
    // The range check keeps the cast within the enumerators.
    if (number < 0 || number > 2) return std::nullopt;
    return static_cast<RowAlign>(number);
}
