// tilconv --transparent: the alpha of the PNG of a row-record sprite against the cells its rows
// cover, for sprites whose covered cells do or do not use index 0, with empty, anchored and
// clipped rows, in each alignment.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>

#include "cli_harness.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// Width of every sprite in the parameterised cases; offset and anchored rows count their start
// back from this edge, so startFromRight 4 starts at column 6 - 4 = 2.
constexpr std::uint16_t kWidth = 6;

struct SpriteRow {
    // Distance from the right edge at which the row starts when it is anchored or the alignment is
    // offset; under left or right alignment an unanchored row ignores it.
    std::uint16_t startFromRight = 0;
    std::vector<std::uint8_t> indices;
    // An anchored row is built with anchorRow and is expected at kWidth - startFromRight under
    // every alignment.
    bool anchored = false;
    // Its indices and start are ignored, and every cell of its row is expected uncovered.
    bool pastEnd = false;  // a table entry whose record lies past the end of the file
};

struct SpriteCase {
    const char* name;
    const char* align;
    std::vector<SpriteRow> rows;
    int colourType;  // what the PNG must be
    // When true, the PNG's palette alpha must be exactly one entry of 0, so that only index 0 is
    // transparent; when false, it must have no alpha entries at all.
    bool entry0Transparent;
};
// Lets gtest print a failing parameter by its case name.
void PrintTo(const SpriteCase& c, std::ostream* os) { *os << c.name; }

// Where a row starts, worked out from the rule as a modder knows it.
std::int64_t ExpectedStart(const SpriteRow& row, const std::string& align) {
    const std::int64_t count = static_cast<std::int64_t>(row.indices.size());
    // Example: {4, {1, 2, 3}} starts at 6 - 4 = 2 and covers columns 2..4; {9, ...} starts at -3,
    // so the caller's range test clips its first three indices.
    if (row.anchored || align == "offset") return kWidth - row.startFromRight;
    // Right alignment ends the row at the right edge: eight indices start at 6 - 8 = -2, so only
    // the last six show.
    if (align == "right") return kWidth - count;
    return 0;
}

// Builds a type-3 file of kWidth by the number of rows, with the letter palette inside and one
// table entry per row in order, so case row y is PNG row y.
TilBuilder SpriteFile(const std::vector<SpriteRow>& rows) {
    TilBuilder builder;
    builder.type(3).size(kWidth, static_cast<std::uint16_t>(rows.size()));
    builder.paletteInside(LetterPalette());
    for (const SpriteRow& row : rows) {
        if (row.pastEnd) {
            // This offset lies far past the end of any file the test writes, so this entry's
            // record cannot be read.
            builder.rowOffset(0x7FFFFFF0);
        } else if (row.anchored) {
            builder.anchorRow(row.startFromRight, row.indices);
        } else {
            builder.row(row.startFromRight, row.indices);
        }
    }
    return builder;
}

class TransparentSprites : public ::testing::TestWithParam<SpriteCase> {};

TEST_P(TransparentSprites, AlphaIsTheRowCoverage) {
    const SpriteCase& c = GetParam();
    TempDir dir;
    const std::string til = dir.Write("sprite.til", SpriteFile(c.rows).Bytes());
    // No -o is given, and the PNG is read back from beside the input under the same base name.
    const RunResult run = RunTilconv({"-f", "png", "-a", c.align, "--transparent", til});
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = ReadPng(dir.Path("sprite.png"));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, kWidth);
    // The height is the number of table entries, including empty rows and entries whose record
    // lies past the end.
    ASSERT_EQ(png.height, c.rows.size());
    EXPECT_EQ(png.colourType, c.colourType);
    EXPECT_EQ(png.paletteAlpha, c.entry0Transparent ? Bytes{0} : Bytes{});

    const Palette palette = LetterPalette();
    // Pixels are read as one index byte per cell for an indexed PNG and four bytes per cell for
    // RGBA, row by row.
    const std::size_t channels = c.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
    for (std::size_t y = 0; y < c.rows.size(); ++y) {
        const SpriteRow& row = c.rows[y];
        const std::int64_t start = ExpectedStart(row, c.align);
        for (std::int64_t x = 0; x < kWidth; ++x) {
            SCOPED_TRACE("x " + std::to_string(x) + " y " + std::to_string(y));
            // k indexes the row's own indices; the range test clips rows that start left of 0 or
            // run past kWidth. Example: right alignment with 8 indices starts at -2, so x = 0
            // gives k = 2.
            const std::int64_t k = x - start;
            const bool covered =
                !row.pastEnd && k >= 0 && k < static_cast<std::int64_t>(row.indices.size());
            // An uncovered cell is expected to show palette entry 0.
            const std::uint8_t index = covered ? row.indices[static_cast<std::size_t>(k)] : 0;
            const Rgb colour = PaletteColour(palette, index);
            const std::uint8_t* got = png.pixels.data() + channels * (y * kWidth + x);
            Rgb shown{};
            std::uint8_t alpha = 255;
            if (channels == 4) {
                shown = {got[0], got[1], got[2]};
                alpha = got[3];
            } else {
                ASSERT_LT(got[0], png.palette.size());
                shown = png.palette[got[0]];
                // An index with no palette alpha entry is opaque, as PNG defines it, so alpha
                // stays 255.
                if (got[0] < png.paletteAlpha.size()) alpha = png.paletteAlpha[got[0]];
            }
            // Alpha is all or nothing: opaque where the row covers the cell, fully transparent
            // elsewhere.
            EXPECT_EQ(alpha, covered ? 255 : 0);
            // A transparent cell keeps the colour the picture shows there (entry 0).
            EXPECT_EQ(shown.r, colour.r);
            EXPECT_EQ(shown.g, colour.g);
            EXPECT_EQ(shown.b, colour.b);
        }
    }
}

// Index0UsedBecomesRgba has index 0 in covered cells, so a transparent entry 0 would hide them and
// the PNG must be RGBA; EveryCellCovered uses index 0 too but leaves no cell uncovered, so it
// stays indexed with no alpha.
INSTANTIATE_TEST_SUITE_P(
    Sprites, TransparentSprites,
    ::testing::Values(
        SpriteCase{"Index0UnusedStaysIndexed",
                   "offset",
                   {{4, {1, 2, 3}}, {6, {2, 2, 2, 2, 2, 2}}, {1, {3}}},
                   PNG_COLOR_TYPE_PALETTE,
                   true},
        SpriteCase{"Index0UsedBecomesRgba",
                   "offset",
                   {{4, {1, 0, 3}}, {2, {2, 2}}, {6, {0, 1}}},
                   PNG_COLOR_TYPE_RGB_ALPHA,
                   false},
        SpriteCase{"EmptyRowsAndRecordsPastTheEnd",
                   "left",
                   {{0, {}}, {3, {1, 2}}, {0, {}, false, true}, {5, {}}},
                   PNG_COLOR_TYPE_PALETTE,
                   true},
        SpriteCase{"AnchoredRowsKeepTheirPlaceInEveryMode",
                   "left",
                   {{2, {1, 1}, true}, {5, {3, 2, 1}, true}, {1, {2, 3, 1}}},
                   PNG_COLOR_TYPE_PALETTE,
                   true},
        SpriteCase{"AnchoredRowWithIndex0",
                   "right",
                   {{6, {2, 0}, true}, {0, {3}}},
                   PNG_COLOR_TYPE_RGB_ALPHA,
                   false},
        // Only the part inside the picture counts as covered: an index 0 clipped away does not
        // force RGBA.
        SpriteCase{"RowsClippedAtEitherEdge",
                   "offset",
                   {{9, {0, 0, 0, 1, 2}}, {2, {3, 1, 0, 0}}, {8, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}},
                   PNG_COLOR_TYPE_PALETTE,
                   true},
        SpriteCase{"RightAlignedRowsClippedAtTheLeft",
                   "right",
                   {{0, {0, 0, 1, 2, 3, 1, 2, 3}}, {0, {1}}},
                   PNG_COLOR_TYPE_PALETTE,
                   true},
        // Nothing is uncovered: the PNG is the plain indexed one, even with index 0 in use.
        SpriteCase{"EveryCellCovered",
                   "left",
                   {{0, {0, 1, 2, 3, 0, 1}}, {0, {1, 1, 1, 1, 1, 1, 1}}},
                   PNG_COLOR_TYPE_PALETTE,
                   false}),
    [](const ::testing::TestParamInfo<SpriteCase>& info) { return info.param.name; });

// Other kinds are written exactly as without the option; a sprite whose rows cover every cell too.
TEST(Transparent, OtherKindsAreWrittenAsWithoutTheOption) {
    TempDir dir;
    // A flat 8-bit picture, a flat 16-bit one, and a 2 x 1 sprite whose single row covers both
    // cells.
    const std::vector<std::pair<std::string, TilBuilder>> files = {
        {"flat8.til",
         TilBuilder().type(1).size(7, 5).indices(LetterIndices()).paletteInside(LetterPalette())},
        {"flat16.til", TilBuilder().type(1).size(3, 1).pixels16({0x0000, 0xF800, 0x1234})},
        {"full.til", TilBuilder().type(3).size(2, 1).paletteInside(LetterPalette()).row(2, {0, 1})},
    };
    for (const auto& [name, builder] : files) {
        SCOPED_TRACE(name);
        const std::string til = dir.Write(name, builder.Bytes());
        // Each run writes into its own folder, so the two PNGs of the same input can be compared
        // byte for byte.
        const RunResult plain = RunTilconv({"-f", "png", "-o", dir.Path("plain"), til});
        ASSERT_EQ(plain.status, 0) << plain.err;
        const RunResult transparent =
            RunTilconv({"-f", "png", "--transparent", "-o", dir.Path("transparent"), til});
        ASSERT_EQ(transparent.status, 0) << transparent.err;
        const std::string png = fs::path(name).replace_extension(".png").string();
        const Bytes expected = ReadFileBytes(dir.Path("plain/" + png));
        // A missing or empty plain PNG would otherwise let two empty reads compare equal.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadFileBytes(dir.Path("transparent/" + png)), expected);
    }
}

TEST(Transparent, OnlyWithPngOutput) {
    TempDir dir;
    const std::string til = dir.Write(
        "sprite.til",
        TilBuilder().type(3).size(2, 1).paletteInside(LetterPalette()).row(1, {1}).Bytes());
    // Without -f png the option is meaningless; the default output here is TGA, as the check for
    // sprite.tga shows.
    const RunResult run = RunTilconv({"--transparent", til});
    // Status 2 with the option named on standard error, and no TGA is written either.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--transparent"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.Path("sprite.tga")));
}

}  // namespace
