// The two row decoders: placement of rows in every alignment mode, anchored rows, rows that run
// past either edge, empty rows, records past the end of the file, and what each buffer holds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "til/decode_fixture.h"

namespace {

// Where the palette of the file comes from: the block inside (type 3 sub 1) or a palette that was
// loaded beforehand (type 3 sub 0).
enum class Source { Inside, PaletteFile };

std::string SourceName(Source s) { return s == Source::Inside ? "Inside" : "PaletteFile"; }

// A 7 x 5 sprite with rows of different lengths and offsets:
//   row 0: startFromRight 5, three pixels
//   row 1: anchored 4 columns left of the right edge, two pixels
//   row 2: no pixels
//   row 3: startFromRight 8, nine pixels: wider than the picture
//   row 4: startFromRight 2, three pixels: runs past the right edge in mode 1
TilBuilder Sprite(Source source) {
    TilBuilder b;
    b.type(3).size(7, 5);
    if (source == Source::Inside) {
        b.paletteInside(DistinctPalette());
    } else {
        b.paletteNumber(6);
    }
    return b.row(5, {1, 2, 3})
        .anchorRow(4, {4, 5})
        .row(0, {})
        .row(8, {6, 7, 8, 9, 1, 2, 3, 4, 5})
        .row(2, {6, 7, 8});
}

struct ModeCase {
    const char* name;
    int mode;
    std::vector<std::string> picture;
    std::vector<RowPlacement> placement;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ModeCase>& ModeCases() {
    static const std::vector<ModeCase> cases = {
        {"Offset",
         1,
         {"..123..", "...45..", ".......", "7891234", ".....67"},
         {{2, 5, 3}, {3, 4, 2}, {7, 0, 0}, {-1, 8, 9}, {5, 2, 3}}},
        {"Left",
         0,
         {"123....", "...45..", ".......", "6789123", "678...."},
         {{0, 5, 3}, {3, 4, 2}, {0, 0, 0}, {0, 8, 9}, {0, 2, 3}}},
        {"Right",
         2,
         {"....123", "...45..", ".......", "8912345", "....678"},
         {{4, 5, 3}, {3, 4, 2}, {7, 0, 0}, {-2, 8, 9}, {4, 2, 3}}},
        // Modes the buttons never set place rows as the left mode does; anchors still hold.
        {"UnknownSeven",
         7,
         {"123....", "...45..", ".......", "6789123", "678...."},
         {{0, 5, 3}, {3, 4, 2}, {0, 0, 0}, {0, 8, 9}, {0, 2, 3}}},
        {"UnknownNegative",
         -1,
         {"123....", "...45..", ".......", "6789123", "678...."},
         {{0, 5, 3}, {3, 4, 2}, {0, 0, 0}, {0, 8, 9}, {0, 2, 3}}},
    };
    return cases;
}

class RowModes : public DecodeTest,
                 public ::testing::WithParamInterface<std::tuple<ModeCase, Source>> {};

TEST_P(RowModes, PlacesEveryRowOnTheSurfaceAndInTheCanvas) {
    const auto& [c, source] = GetParam();
    Load(Sprite(source));
    ASSERT_EQ(image.type, 3);
    ASSERT_EQ(image.sub, source == Source::Inside ? 1 : 0);
    if (source == Source::PaletteFile) image.palette = DistinctPalette();

    ASSERT_EQ(Decode(c.mode), 1);
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(image.palette, DistinctPalette());
    ExpectRowPicture(c.picture);

    ASSERT_EQ(image.rowPlacement.size(), 5u);
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(image.rowPlacement[y].xStart, c.placement[y].xStart) << "row " << y;
        EXPECT_EQ(image.rowPlacement[y].startFromRight, c.placement[y].startFromRight) << y;
        EXPECT_EQ(image.rowPlacement[y].pixelCount, c.placement[y].pixelCount) << "row " << y;
    }
    // The data buffer holds the index bytes of the last row only.
    ASSERT_EQ(image.dataBuffer.size(), 3u);
    EXPECT_EQ(image.dataBuffer[0], 6);
    EXPECT_EQ(image.dataBuffer[1], 7);
    EXPECT_EQ(image.dataBuffer[2], 8);
    // The row offset table as stored: the first record follows the five-entry table.
    ASSERT_EQ(image.rowOffsets.size(), 5u);
    EXPECT_EQ(image.rowOffsets[0], 20u);
    EXPECT_EQ(image.rowOffsets[1], 27u);
}

INSTANTIATE_TEST_SUITE_P(AllModes, RowModes,
                         ::testing::Combine(::testing::ValuesIn(ModeCases()),
                                            ::testing::Values(Source::Inside, Source::PaletteFile)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    SourceName(std::get<1>(info.param));
                         });

// Files whose rows are unusual one way or another, decoded in mode 1.
struct OddCase {
    const char* name;
    TilBuilder file;
    int mode;
    std::vector<std::string> picture;
};

void PrintTo(const OddCase& c, std::ostream* os) { *os << c.name; }

std::vector<OddCase> OddCases() {
    const Palette p = DistinctPalette();
    return {
        {"AnchoredLeftOfColumnZero",
         TilBuilder().type(3).size(4, 2).paletteInside(p).anchorRow(6, {1, 2, 3, 4, 5}).row(4, {6}),
         2,
         {"345.", "...6"}},
        {"AnchoredAtTheRightEdgeShowsNothing",
         TilBuilder().type(3).size(4, 2).paletteInside(p).anchorRow(0, {1, 2}).row(1, {3}),
         0,
         {"....", "3..."}},
        {"StartFromRightPastTheWidthWithOnlyTheTailVisible",
         TilBuilder().type(3).size(3, 1).paletteInside(p).row(5, {1, 2, 3, 4, 5, 6}),
         1,
         {"345"}},
        {"StartFromRightFarPastTheWidthShowsNothing",
         TilBuilder().type(3).size(3, 1).paletteInside(p).row(60000, {1, 2, 3}),
         1,
         {"..."}},
        {"RecordsStoredBottomFirstWithGapsBetween",
         TilBuilder()
             .type(3)
             .size(5, 3)
             .paletteInside(p)
             .recordsReversed()
             .gapBetweenRecords(7)
             .row(5, {1, 2})
             .row(3, {3, 4, 5})
             .row(1, {6}),
         1,
         {"12...", "..345", "....6"}},
        {"OffsetPastTheEndIsAnEmptyRow",
         TilBuilder()
             .type(3)
             .size(3, 3)
             .paletteInside(p)
             .row(3, {1, 2, 3})
             .rowOffset(0xFFFFFFF0u)
             .row(2, {4, 5}),
         1,
         {"123", "...", ".45"}},
        {"TwoRowsSharingOneRecord",
         TilBuilder().type(3).size(3, 2).paletteInside(p).row(2, {7, 8}).rowOffset(8),
         1,
         {".78", ".78"}},
        // The count says four pixels but the file ends after two: the missing ones read as index 0.
        {"RecordCutShortByTheEndOfTheFile",
         TilBuilder().type(3).size(4, 1).paletteNumber(0).rawRow(4, 4, {1, 2}),
         1,
         {"1200"}},
    };
}

class RowOddFiles : public DecodeTest, public ::testing::WithParamInterface<OddCase> {};

TEST_P(RowOddFiles, DecodeToThePicture) {
    const OddCase& c = GetParam();
    Load(c.file);
    if (image.sub == 0) image.palette = DistinctPalette();
    ASSERT_EQ(Decode(c.mode), 1);
    EXPECT_TRUE(messages.boxes.empty());
    ExpectRowPicture(c.picture);
}

INSTANTIATE_TEST_SUITE_P(Files, RowOddFiles, ::testing::ValuesIn(OddCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodeTest, AnchoredRowSitsTenColumnsFromTheRightInEveryMode) {
    Load(
        TilBuilder().type(3).size(12, 1).paletteInside(DistinctPalette()).anchorRow(10, {1, 2, 3}));
    for (int mode : {0, 1, 2}) {
        ASSERT_EQ(Decode(mode), 1);
        ExpectRowPicture({"..123......."});
        EXPECT_EQ(image.rowPlacement[0].xStart, 2);
        EXPECT_EQ(image.rowPlacement[0].pixelCount, 3);
        // The buffer is sized by the stored count, anchor flag included.
        EXPECT_EQ(image.dataBuffer.size(), 0x8003u);
        EXPECT_EQ(image.dataBuffer[2], 3);
    }
}

TEST_F(DecodeTest, SwitchingTheModeAndDecodingAgainMovesTheRows) {
    Load(Sprite(Source::Inside));
    ASSERT_EQ(Decode(1), 1);
    ExpectRowPicture(ModeCases()[0].picture);
    ASSERT_EQ(Decode(2), 1);
    ExpectRowPicture(ModeCases()[2].picture);
    EXPECT_EQ(image.rowPlacement[0].xStart, 4);
    ASSERT_EQ(Decode(0), 1);
    ExpectRowPicture(ModeCases()[1].picture);
    EXPECT_EQ(image.rowPlacement[0].xStart, 0);
}

TEST_F(DecodeTest, UncoveredCanvasCellsAreZeroWhateverEntryZeroIs) {
    Palette p = DistinctPalette();
    SetEntry(p, 0, {200, 100, 50});
    Load(TilBuilder().type(3).size(3, 2).paletteInside(p).row(1, {9}).row(3, {0}));
    ASSERT_EQ(Decode(1), 1);
    EXPECT_EQ(image.indexCanvas[0], 0);
    EXPECT_EQ(image.indexCanvas[2], 9);
    EXPECT_EQ(Pixel(0, 0), 0u);                       // not plotted
    EXPECT_EQ(Pixel(0, 1), PixelOf({200, 100, 50}));  // index 0, plotted
    EXPECT_EQ(Pixel(1, 1), 0u);
}

TEST_F(DecodeTest, OwnPaletteIsReadFromTheBlockAndReplacesThePaletteEveryRun) {
    Palette p = DistinctPalette();
    SetEntry(p, 1, {10, 20, 30});
    Load(TilBuilder().type(3).size(2, 1).paletteInside(p).row(2, {1, 1}));
    image.palette = UniformPalette({1, 1, 1});
    ASSERT_EQ(Decode(1), 1);
    EXPECT_EQ(image.palette, p);
    EXPECT_EQ(image.paletteOffset, 26u + 4u + 6u);
    EXPECT_EQ(Pixel(1, 0), PixelOf({10, 20, 30}));

    image.palette = UniformPalette({1, 1, 1});
    ASSERT_EQ(Decode(1), 1);
    EXPECT_EQ(image.palette, p);
}

TEST_F(DecodeTest, PaletteFileDecoderUsesTheCurrentPaletteAndLeavesTheOffsetAlone) {
    Palette p = UniformPalette({9, 8, 7});
    SetEntry(p, 1, {1, 2, 3});
    Load(TilBuilder().type(3).size(2, 1).paletteNumber(0x1234).row(2, {1, 0}));
    image.paletteOffset = 777;
    image.palette = p;
    ASSERT_EQ(Decode(1), 1);
    EXPECT_EQ(image.paletteOffset, 777u);
    EXPECT_EQ(image.palette, p);
    EXPECT_EQ(Pixel(0, 0), PixelOf({1, 2, 3}));
    EXPECT_EQ(Pixel(1, 0), PixelOf({9, 8, 7}));
}

TEST_F(DecodeTest, EntriesDifferingOnlyInTheirFourthByteGiveTheSameColour) {
    Palette p = UniformPalette({0, 0, 0});
    SetEntry(p, 1, {40, 50, 60}, 0x00);
    SetEntry(p, 2, {40, 50, 60}, 0xFF);
    Load(TilBuilder().type(3).size(2, 1).paletteInside(p).row(2, {1, 2}));
    ASSERT_EQ(Decode(1), 1);
    EXPECT_EQ(Pixel(0, 0), PixelOf({40, 50, 60}));
    EXPECT_EQ(Pixel(1, 0), Pixel(0, 0));
}

TEST_F(DecodeTest, RowOffsetTableCutShortReadsMissingOffsetsAsZero) {
    // Two rows announced, the file ends before the table's second entry: that offset reads as 0,
    // which points at the table itself. Its first entry (08 00 00 00) reads as startFromRight 8
    // and count 0: an empty row.
    std::vector<std::uint8_t> bytes =
        TilBuilder().type(3).size(3, 2).paletteNumber(0).row(1, {5}).row(1, {6}).Bytes();
    bytes.resize(26 + 4);
    Load(bytes);
    image.palette = DistinctPalette();
    ASSERT_EQ(Decode(1), 1);
    EXPECT_EQ(image.rowOffsets[1], 0u);
    EXPECT_EQ(image.rowPlacement[1].startFromRight, 8);
    EXPECT_EQ(image.rowPlacement[1].pixelCount, 0);
    // Row 0's record lies past the cut too: empty.
    ExpectRowPicture({"...", "..."});
}

}  // namespace
