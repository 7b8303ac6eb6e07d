// The import's colour rules, called directly: which palette index a colour becomes (the template's
// index among duplicates, the lowest index otherwise, the lowest among equally near entries), which
// cells alpha covers around the threshold, where a changed row may lie in the left and right
// alignments, and which bits a 16-bit pixel keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "import/import_picture.h"
#include "support/til_builder.h"
#include "til/decoders.h"

namespace {

// A picture of one row per string of `colours`, every pixel opaque unless `alpha` says otherwise.
Picture RgbaPicture(const std::vector<std::vector<Rgb>>& colours,
                    const std::vector<std::vector<std::uint8_t>>& alpha = {}) {
    Picture p;
    p.height = static_cast<std::uint32_t>(colours.size());
    p.width = static_cast<std::uint32_t>(colours.empty() ? 0 : colours[0].size());
    for (std::size_t y = 0; y < colours.size(); ++y) {
        for (std::size_t x = 0; x < colours[y].size(); ++x) {
            const Rgb c = colours[y][x];
            const std::uint8_t a = alpha.empty() ? 255 : alpha[y][x];
            p.rgba.insert(p.rgba.end(), {c.r, c.g, c.b, a});
        }
    }
    return p;
}

// The template of a .til file, its rows placed in `alignMode`.
TilTemplate TemplateOf(const std::vector<std::uint8_t>& bytes,
                       RowAlign alignMode = RowAlign::Offset) {
    TempDir dir;
    const std::string path = dir.Write("template.til", bytes);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    TemplateRead read = ReadTilTemplate(file, static_cast<std::int64_t>(bytes.size()), alignMode);
    std::fclose(file);
    EXPECT_TRUE(read.ok()) << read.reason();
    if (!read) return {};
    return read.Take();
}

// The palette indices of the first `count` cells of a type 1 sub 1 file, row after row.
std::vector<int> FlatIndices(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    std::vector<int> out;
    for (std::size_t i = 26; i < 26 + count && i < bytes.size(); ++i) out.push_back(bytes[i]);
    return out;
}

// What a row file shows in `alignMode`: each cell's index, or -1 where no row covers it.
std::vector<int> RowCells(const std::vector<std::uint8_t>& bytes,
                          RowAlign alignMode = RowAlign::Offset) {
    const TilTemplate t = TemplateOf(bytes, alignMode);
    std::vector<int> out;
    for (std::uint64_t i = 0; i < t.CellCount(); ++i) {
        out.push_back(t.covered[i] != 0 ? t.cells[i] : -1);
    }
    return out;
}

// ---- Which index a colour becomes.

// Entries 5 and 9 are the same colour, as are 17 and 33; entry 2 is a colour of its own.
const Palette kDuplicates = DuplicatesPalette(1);
Rgb Colour(int index) { return PaletteColour(kDuplicates, static_cast<std::uint8_t>(index)); }

struct IndexCase {
    const char* name;
    std::vector<Rgb> pixels;             // one row
    std::optional<std::vector<int>> in;  // the template's indices, if there is one
    std::vector<int> out;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

const IndexCase kIndexCases[] = {
    // A colour that two entries hold keeps the index the original used, whichever it was.
    {"DuplicateKeepsTheTemplatesIndex",
     {Colour(9), Colour(5), Colour(33), Colour(17), Colour(2)},
     std::vector<int>{9, 5, 17, 33, 2},
     {9, 5, 17, 33, 2}},
    // Without a template (or where the template's cell shows another colour) it takes the lowest.
    {"DuplicateWithoutATemplateTakesTheLowestIndex",
     {Colour(9), Colour(5), Colour(33), Colour(17), Colour(2)},
     std::nullopt,
     {5, 5, 17, 17, 2}},
    {"DuplicateWhereTheTemplateShowedAnotherColourTakesTheLowestIndex",
     {Colour(9), Colour(5), Colour(33), Colour(17), Colour(2)},
     std::vector<int>{2, 2, 2, 2, 2},
     {5, 5, 17, 17, 2}},
};

class ImportIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(ImportIndex, ColourBecomesTheIndex) {
    const IndexCase& c = GetParam();
    ImportTarget target;
    target.kind = TilKind::Paletted8;
    target.palette = target.writtenPalette = kDuplicates;
    TilTemplate tmpl;
    if (c.in) {
        std::vector<std::uint8_t> indices(c.in->begin(), c.in->end());
        tmpl = TemplateOf(TilBuilder()
                              .type(1)
                              .size(static_cast<std::uint16_t>(indices.size()), 1)
                              .paletteInside(kDuplicates)
                              .indices(indices)
                              .Bytes());
        target.tmpl = &tmpl;
    }
    const ImportResult result = ImportPicture(RgbaPicture({c.pixels}), target, {});
    ASSERT_TRUE(result.ok()) << result.reason();
    EXPECT_EQ(FlatIndices(result->bytes, c.pixels.size()), c.out);
    EXPECT_EQ(result->movedPixels, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportIndex, ::testing::ValuesIn(kIndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two entries at the same distance from a colour that is in neither: --nearest takes the lower
// index, whichever of the two comes first in the palette's colours.
TEST(ImportNearest, ATieTakesTheLowestIndex) {
    for (const auto& [low, high] : {std::pair<Rgb, Rgb>{{10, 10, 10}, {30, 10, 10}},
                                    std::pair<Rgb, Rgb>{{30, 10, 10}, {10, 10, 10}}}) {
        Palette palette = UniformPalette({200, 200, 200});
        SetEntry(palette, 3, low);
        SetEntry(palette, 7, high);
        ImportTarget target;
        target.kind = TilKind::Paletted8;
        target.palette = target.writtenPalette = palette;
        ImportSettings settings;
        settings.nearest = true;
        const ImportResult result = ImportPicture(
            RgbaPicture({{{20, 10, 10}, {10, 10, 10}, {30, 10, 10}}}), target, settings);
        ASSERT_TRUE(result.ok()) << result.reason();
        // (10, 10, 10) and (30, 10, 10) themselves keep their own entries.
        const int darker = low.r == 10 ? 3 : 7;
        EXPECT_EQ(FlatIndices(result->bytes, 3), (std::vector<int>{3, darker, 10 - darker}));
        EXPECT_EQ(result->movedPixels, 1u);
    }
}

// Without --nearest a colour in no entry is refused, with a reason.
TEST(ImportNearest, WithoutItAColourInNoEntryIsRefused) {
    ImportTarget target;
    target.kind = TilKind::Paletted8;
    target.palette = target.writtenPalette = UniformPalette({200, 200, 200});
    const ImportResult result = ImportPicture(RgbaPicture({{{20, 10, 10}}}), target, {});
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.reason().find("not in the palette"), std::string::npos) << result.reason();
}

// ---- Which cells alpha covers.

struct AlphaCase {
    const char* name;
    std::optional<int> threshold;
    std::vector<std::uint8_t> alpha;  // one row of four pixels
    std::vector<int> cells;           // -1: uncovered; empty: refused
    std::uint64_t partial;
};

void PrintTo(const AlphaCase& c, std::ostream* os) { *os << c.name; }

const AlphaCase kAlphaCases[] = {
    // N - 1 is uncovered, N covered.
    {"ThresholdOneBelowAndAt", 128, {127, 128, 255, 0}, {-1, 2, 2, -1}, 2},
    {"ThresholdOneBelowAndAtTheTop", 255, {254, 255, 255, 254}, {-1, 2, 2, -1}, 2},
    {"ThresholdOneBelowAndAtTheBottom", 1, {0, 1, 1, 0}, {-1, 2, 2, -1}, 2},
    // Only 0 and 255: no threshold is needed.
    {"OnlyNoneOrFullAlphaNeedsNoThreshold", std::nullopt, {0, 255, 255, 0}, {-1, 2, 2, -1}, 0},
    // Partial alpha without a threshold is refused.
    {"PartialAlphaWithoutAThresholdIsRefused", std::nullopt, {0, 128, 255, 0}, {}, 0},
};

class ImportAlpha : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(ImportAlpha, CoversTheCellsAtOrAboveTheThreshold) {
    const AlphaCase& c = GetParam();
    ImportTarget target;
    target.kind = TilKind::RowsOwnPalette;
    target.palette = target.writtenPalette = kDuplicates;
    ImportSettings settings;
    settings.alphaThreshold = c.threshold;
    const Picture picture = RgbaPicture({std::vector<Rgb>(4, Colour(2))}, {c.alpha});
    const ImportResult result = ImportPicture(picture, target, settings);
    if (c.cells.empty()) {
        EXPECT_FALSE(result.ok());
        EXPECT_NE(result.reason().find("partly transparent"), std::string::npos) << result.reason();
        return;
    }
    ASSERT_TRUE(result.ok()) << result.reason();
    EXPECT_EQ(RowCells(result->bytes), c.cells);
    EXPECT_EQ(result->partialAlpha, c.partial);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportAlpha, ::testing::ValuesIn(kAlphaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Where a changed row may lie when the picture was exported in the left or right alignment.

// A 5 x 3 sprite: rows 0 and 2 unchanged, the middle row (the template's {3, 4} two columns from
// the right edge) changed in the picture.
struct RowCase {
    const char* name;
    RowAlign alignMode;
    std::vector<int> middle;  // the picture's middle row: an index, or -1 for a transparent pixel
    const char* error;        // nullptr: accepted
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

const RowCase kRowCases[] = {
    {"LeftAcceptsAChangedRowFromColumnZero", RowAlign::Left, {5, 2, 2, -1, -1}, nullptr},
    {"LeftRefusesAChangedRowThatStartsLater",
     RowAlign::Left,
     {-1, 2, 2, -1, -1},
     "row 1 starts at column 1, but with -a left every changed row starts at column 0"},
    {"RightAcceptsAChangedRowToTheRightEdge", RowAlign::Right, {-1, -1, 2, 2, 5}, nullptr},
    {"RightRefusesAChangedRowThatEndsEarlier",
     RowAlign::Right,
     {-1, -1, 2, 2, -1},
     "row 1 ends at column 3, but with -a right every changed row ends at the right edge "
     "(column 4)"},
};

class ImportChangedRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(ImportChangedRow, InTheMiddleOfTheSprite) {
    const RowCase& c = GetParam();
    const std::vector<std::uint8_t> original = TilBuilder()
                                                   .type(3)
                                                   .size(5, 3)
                                                   .paletteInside(kDuplicates)
                                                   .row(5, {1, 2, 3, 4, 6})
                                                   .row(2, {3, 4})
                                                   .row(5, {6, 4, 3, 2, 1})
                                                   .Bytes();
    const TilTemplate tmpl = TemplateOf(original, c.alignMode);
    // The picture shows the template as the viewer showed it, the middle row replaced.
    std::vector<std::vector<Rgb>> colours(3, std::vector<Rgb>(5));
    std::vector<std::vector<std::uint8_t>> alpha(3, std::vector<std::uint8_t>(5, 0));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 5 + x;
            const int index = y == 1 ? c.middle[x] : (tmpl.covered[i] != 0 ? tmpl.cells[i] : -1);
            colours[y][x] = Colour(index < 0 ? 0 : index);
            alpha[y][x] = index < 0 ? 0 : 255;
        }
    }
    ImportTarget target;
    target.kind = TilKind::RowsOwnPalette;
    target.palette = target.writtenPalette = kDuplicates;
    target.tmpl = &tmpl;
    target.alignMode = c.alignMode;
    const ImportResult result = ImportPicture(RgbaPicture(colours, alpha), target, {});
    if (c.error != nullptr) {
        EXPECT_EQ(result.reason(), c.error);
        return;
    }
    ASSERT_TRUE(result.ok()) << result.reason();
    EXPECT_EQ(result->rowsChanged, 1u);
    // Shown in the alignment it was made for, the file is the picture.
    std::vector<int> want;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 5 + x;
            want.push_back(y == 1 ? c.middle[x] : (tmpl.covered[i] != 0 ? tmpl.cells[i] : -1));
        }
    }
    EXPECT_EQ(RowCells(result->bytes, c.alignMode), want);
    // The rows left as they were keep their records byte for byte.
    const TilTemplate made = TemplateOf(result->bytes, c.alignMode);
    for (int y : {0, 2}) {
        EXPECT_EQ(made.rows[y].startFromRight, tmpl.rows[y].startFromRight) << "row " << y;
        EXPECT_EQ(made.rows[y].storedCount, tmpl.rows[y].storedCount) << "row " << y;
        EXPECT_EQ(made.Record(y).indices, tmpl.Record(y).indices) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportChangedRow, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- 16-bit pixels keep the top 5, 6 and 5 bits of red, green and blue.

TEST(ImportDirect16, KeepsTheTopBitsOfEachChannel) {
    const struct {
        Rgb colour;
        std::uint16_t stored;
    } cases[] = {
        {{0, 0, 0}, 0x0000},          {{7, 3, 7}, 0x0000},  // what a stored 0 shows comes back as 0
        {{8, 4, 8}, 0x0821},  // the lowest value of each channel's least step
        {{255, 255, 255}, 0xFFFF},    {{0xF8, 0x00, 0x00}, 0xF800}, {{0x00, 0xFC, 0x00}, 0x07E0},
        {{0x00, 0x00, 0xF8}, 0x001F}, {{0xFF, 0x07, 0x08}, 0xF821},  // low bits dropped, never
                                                                     // rounded up
    };
    std::vector<Rgb> row;
    for (const auto& c : cases) row.push_back(c.colour);
    ImportTarget target;
    target.kind = TilKind::Direct16;
    const ImportResult result = ImportPicture(RgbaPicture({row}), target, {});
    ASSERT_TRUE(result.ok()) << result.reason();
    ASSERT_EQ(result->bytes.size(), 26u + 2u * row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto stored =
            static_cast<std::uint16_t>(result->bytes[26 + 2 * i] | result->bytes[27 + 2 * i] << 8);
        EXPECT_EQ(stored, cases[i].stored) << "case " << i;
    }
}

}  // namespace
