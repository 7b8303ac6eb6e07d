// The four decoders through the codec's own pixel sink (PixelBufferSink), in a program that links
// the codec alone: what they share (progress, the image state they leave, pictures without rows or
// columns), the type-1 decoders' pixels and buffers, and the row decoders' placement of rows in
// every alignment mode, anchored rows, rows that run past either edge, empty rows, records past
// the end of the file, and what each buffer holds. What the viewer's display adds (its surface,
// its messages) is tested with the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "codec/decode_fixture.h"
#include "codec/decoder_kinds.h"

namespace {

// ---- Behaviour shared by the four decoders.

class EveryDecoder : public CodecDecodeTest, public ::testing::WithParamInterface<KindCase> {
  protected:
    StatusCode RunIt() { return RunDecoder(GetParam().kind, image, sink, progress).code(); }
};

TEST_P(EveryDecoder, ProgressSetsTheRangeThenPositionOneAheadOfEachRow) {
    Load(FileOf(GetParam().kind, 4, 3));
    ASSERT_EQ(RunIt(), StatusCode::Ok);
    EXPECT_EQ(progress.lines,
              (std::vector<std::string>{"range 0 3", "pos 0", "pos 1", "pos 2", "pos 3"}));
}

TEST_P(EveryDecoder, HandsTheSinkAPictureOfImgXByImgY) {
    Load(FileOf(GetParam().kind, 7, 5));
    ASSERT_EQ(image.imgX, 7);
    ASSERT_EQ(image.imgY, 5);
    ASSERT_EQ(RunIt(), StatusCode::Ok);
    EXPECT_EQ(sink.width(), 7);
    EXPECT_EQ(sink.height(), 5);
}

TEST_P(EveryDecoder, LeavesTheHeaderValuesAndAlignModeAlone) {
    Load(FileOf(GetParam().kind, 3, 2));
    image.alignMode = RowAlign::Right;
    const int type = image.type, sub = image.sub;
    ASSERT_EQ(RunIt(), StatusCode::Ok);
    EXPECT_EQ(static_cast<int>(image.alignMode), 2);
    EXPECT_EQ(image.type, type);
    EXPECT_EQ(image.sub, sub);
    EXPECT_EQ(image.imgX, 3);
    EXPECT_EQ(image.imgY, 2);
}

TEST_P(EveryDecoder, WithoutAnOpenFileChangesNothing) {
    image.imgX = 3;
    image.imgY = 2;
    image.palette = UniformPalette({1, 2, 3});
    image.paletteOffset = 99;

    EXPECT_EQ(RunIt(), StatusCode::NothingToDecode);
    EXPECT_EQ(sink.width(), 0);
    EXPECT_EQ(image.palette, UniformPalette({1, 2, 3}));
    EXPECT_EQ(image.paletteOffset, 99u);
    EXPECT_FALSE(image.dataBuffer.exists());
    EXPECT_FALSE(image.rowOffsets.exists());
    EXPECT_FALSE(image.indexCanvas.exists());
    EXPECT_TRUE(progress.lines.empty());
}

// The codec's sink refuses a picture of more than kMaxPicturePixels, as a display refuses a
// surface: a 65535 x 65535 header on a tiny file fails at once, before any buffer or progress.
TEST_P(EveryDecoder, HostileSizeOnATinyFileIsRefusedByTheSink) {
    Load(FileOf(GetParam().kind, 2, 2).size(65535, 65535));
    ASSERT_EQ(RunIt(), StatusCode::SinkRefused);
    EXPECT_TRUE(progress.lines.empty());
    EXPECT_FALSE(image.dataBuffer.exists());
    EXPECT_FALSE(image.indexCanvas.exists());
    // What came before the picture step stays done.
    if (GetParam().kind == Kind::Paletted8 || GetParam().kind == Kind::RowsOwnPalette) {
        EXPECT_EQ(image.palette, DistinctPalette());
    }
    if (IsRows(GetParam().kind)) {
        EXPECT_EQ(image.rowOffsets.size(), 65535u);
    }
}

TEST_P(EveryDecoder, PictureWithoutRowsLoads) {
    Load(FileOf(GetParam().kind, 5, 0));
    ASSERT_EQ(RunIt(), StatusCode::Ok);
    EXPECT_EQ(progress.lines, (std::vector<std::string>{"range 0 0", "pos 0"}));
}

TEST_P(EveryDecoder, PictureWithoutColumnsLoadsAndStillCountsItsRows) {
    Load(FileOf(GetParam().kind, 0, 2));
    ASSERT_EQ(RunIt(), StatusCode::Ok);
    EXPECT_EQ(progress.lines, (std::vector<std::string>{"range 0 2", "pos 0", "pos 1", "pos 2"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryDecoder, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- 8-bit palette indices with the palette block inside (type 1 sub 1).

// 7 x 5, no two rows alike and no row a mirror of another.
std::vector<std::uint8_t> Indices7x5() {
    std::vector<std::uint8_t> v(35);
    for (int i = 0; i < 35; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

TEST_F(CodecDecodeTest, Paletted8PlotsEveryIndexWithThePaletteInsideTheFile) {
    const std::vector<std::uint8_t> indices = Indices7x5();
    Load(TilBuilder().type(1).size(7, 5).paletteInside(DistinctPalette()).indices(indices));
    image.palette = UniformPalette({0, 0, 0});
    ASSERT_EQ(Decode(), StatusCode::Ok);
    EXPECT_EQ(image.palette, DistinctPalette());
    EXPECT_EQ(image.paletteOffset, 26u + 35u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const Rgb c = PaletteColour(DistinctPalette(), indices[y * 7 + x]);
            EXPECT_EQ(Pixel(x, y), PixelOf(c)) << x << "," << y;
        }
    }
    ASSERT_EQ(image.dataBuffer.size(), 35u);
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), image.dataBuffer.data()));
}

TEST_F(CodecDecodeTest, Paletted8WithAnyNonZeroFlagByte) {
    Load(TilBuilder()
             .type(1)
             .size(2, 1)
             .paletteInside(DistinctPalette())
             .flag8(0x80)
             .indices({7, 9}));
    ASSERT_EQ(image.sub, 1);
    ASSERT_EQ(Decode(), StatusCode::Ok);
    EXPECT_EQ(Pixel(0, 0), PaletteColourPixel(7));
    EXPECT_EQ(Pixel(1, 0), PaletteColourPixel(9));
}

TEST_F(CodecDecodeTest, Paletted8KeepsThePaletteWhenItsBlockLiesPastTheEnd) {
    Palette old = UniformPalette({3, 3, 3});
    SetEntry(old, 1, {10, 20, 30});
    // Four of the six indices are there; the rest read as 0.
    Load(TilBuilder().type(1).size(3, 2).flag8(1).paletteReference(100000).indices({1, 2, 1, 1}));
    image.palette = old;
    ASSERT_EQ(Decode(), StatusCode::Ok);
    EXPECT_EQ(image.palette, old);
    EXPECT_EQ(image.paletteOffset, 100000u);
    EXPECT_EQ(Pixel(0, 0), PixelOf({10, 20, 30}));
    EXPECT_EQ(Pixel(1, 0), PixelOf({3, 3, 3}));
    EXPECT_EQ(Pixel(0, 1), PixelOf({10, 20, 30}));
    EXPECT_EQ(Pixel(1, 1), PixelOf({3, 3, 3}));  // index 0: not in the file
    EXPECT_EQ(image.dataBuffer[5], 0);
}

TEST_F(CodecDecodeTest, Paletted8WithABlockCutShortReadsTheMissingEntriesAsZero) {
    Palette p = UniformPalette({90, 91, 92});
    Load(TilBuilder().type(1).size(2, 1).paletteInside(p).indices({0, 200}).truncate(26 + 2 + 8 +
                                                                                     4 * 128));
    ASSERT_EQ(Decode(), StatusCode::Ok);
    EXPECT_EQ(Pixel(0, 0), PixelOf({90, 91, 92}));
    EXPECT_EQ(Pixel(1, 0), 0u);
    EXPECT_EQ(PaletteColour(image.palette, 127), (Rgb{90, 91, 92}));
    EXPECT_EQ(PaletteColour(image.palette, 128), (Rgb{0, 0, 0}));
}

// ---- 16-bit colours (type 1 sub 0).

Rgb Expected16(std::uint16_t v) {
    return {static_cast<std::uint8_t>((v >> 11) * 8 + 7),
            static_cast<std::uint8_t>(((v >> 5) & 63) * 4 + 3),
            static_cast<std::uint8_t>((v & 31) * 8 + 7)};
}

TEST_F(CodecDecodeTest, Direct16PlotsEveryStoredValueByTheColourRule) {
    // 256 x 256 pixels hold every 16-bit value once, row y holding the values y * 256 ...
    std::vector<std::uint16_t> values(65536);
    for (int i = 0; i < 65536; ++i) values[i] = static_cast<std::uint16_t>(i);
    Load(TilBuilder().type(1).size(256, 256).flag8(0).pixels16(values));
    ASSERT_EQ(image.sub, 0);
    ASSERT_EQ(Decode(), StatusCode::Ok);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto v = static_cast<std::uint16_t>(y * 256 + x);
            ASSERT_EQ(Pixel(x, y), PixelOf(Expected16(v))) << "value " << v;
        }
    }
    ASSERT_EQ(image.dataBuffer.size(), 2u * 65536u);
    EXPECT_EQ(image.dataBuffer[2 * 0x1234], 0x34);  // low byte first
    EXPECT_EQ(image.dataBuffer[2 * 0x1234 + 1], 0x12);
}

TEST_F(CodecDecodeTest, Direct16RedOnBlueIsNotFlippedOrSwapped) {
    // 7 x 5 blue with a red pixel at the top-left and a green one at the bottom-right.
    std::vector<std::uint16_t> v(35, 0x001F);
    v[0] = 0xF800;
    v[34] = 0x07E0;
    Load(TilBuilder().type(1).size(7, 5).pixels16(v));
    image.palette = UniformPalette({5, 5, 5});
    image.paletteOffset = 1234;
    ASSERT_EQ(Decode(), StatusCode::Ok);
    EXPECT_EQ(Pixel(0, 0), 0xFF0307u);
    EXPECT_EQ(Pixel(6, 4), 0x07FF07u);
    EXPECT_EQ(Pixel(1, 0), 0x0703FFu);
    EXPECT_EQ(Pixel(6, 0), 0x0703FFu);
    EXPECT_EQ(Pixel(0, 4), 0x0703FFu);
    // No palette is involved.
    EXPECT_EQ(image.palette, UniformPalette({5, 5, 5}));
    EXPECT_EQ(image.paletteOffset, 1234u);
}

TEST_F(CodecDecodeTest, Direct16MissingPixelsReadAsZeroAndPlotAsTheDimmestGrey) {
    Load(TilBuilder().type(1).size(3, 1).pixels16({0xFFFF, 0xFFFF, 0xFFFF}).truncate(26 + 3));
    ASSERT_EQ(Decode(), StatusCode::Ok);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(1, 0), PixelOf(Expected16(0x00FF)));  // only the low byte arrived
    EXPECT_EQ(Pixel(2, 0), PixelOf({7, 3, 7}));
}

// ---- The row decoders (type 3).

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

class RowModes : public CodecDecodeTest,
                 public ::testing::WithParamInterface<std::tuple<ModeCase, Source>> {};

TEST_P(RowModes, PlacesEveryRowOnTheSurfaceAndInTheCanvas) {
    const auto& [c, source] = GetParam();
    Load(Sprite(source));
    ASSERT_EQ(image.type, 3);
    ASSERT_EQ(image.sub, source == Source::Inside ? 1 : 0);
    if (source == Source::PaletteFile) image.palette = DistinctPalette();

    ASSERT_EQ(Decode(c.mode), StatusCode::Ok);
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

class RowOddFiles : public CodecDecodeTest, public ::testing::WithParamInterface<OddCase> {};

TEST_P(RowOddFiles, DecodeToThePicture) {
    const OddCase& c = GetParam();
    Load(c.file);
    if (image.sub == 0) image.palette = DistinctPalette();
    ASSERT_EQ(Decode(c.mode), StatusCode::Ok);
    ExpectRowPicture(c.picture);
}

INSTANTIATE_TEST_SUITE_P(Files, RowOddFiles, ::testing::ValuesIn(OddCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodecDecodeTest, AnchoredRowSitsTenColumnsFromTheRightInEveryMode) {
    Load(
        TilBuilder().type(3).size(12, 1).paletteInside(DistinctPalette()).anchorRow(10, {1, 2, 3}));
    for (int mode : {0, 1, 2}) {
        ASSERT_EQ(Decode(mode), StatusCode::Ok);
        ExpectRowPicture({"..123......."});
        EXPECT_EQ(image.rowPlacement[0].xStart, 2);
        EXPECT_EQ(image.rowPlacement[0].pixelCount, 3);
        // The buffer is sized by the stored count, anchor flag included.
        EXPECT_EQ(image.dataBuffer.size(), 0x8003u);
        EXPECT_EQ(image.dataBuffer[2], 3);
    }
}

TEST_F(CodecDecodeTest, SwitchingTheModeAndDecodingAgainMovesTheRows) {
    Load(Sprite(Source::Inside));
    ASSERT_EQ(Decode(1), StatusCode::Ok);
    ExpectRowPicture(ModeCases()[0].picture);
    ASSERT_EQ(Decode(2), StatusCode::Ok);
    ExpectRowPicture(ModeCases()[2].picture);
    EXPECT_EQ(image.rowPlacement[0].xStart, 4);
    ASSERT_EQ(Decode(0), StatusCode::Ok);
    ExpectRowPicture(ModeCases()[1].picture);
    EXPECT_EQ(image.rowPlacement[0].xStart, 0);
}

TEST_F(CodecDecodeTest, UncoveredCanvasCellsAreZeroWhateverEntryZeroIs) {
    Palette p = DistinctPalette();
    SetEntry(p, 0, {200, 100, 50});
    Load(TilBuilder().type(3).size(3, 2).paletteInside(p).row(1, {9}).row(3, {0}));
    ASSERT_EQ(Decode(1), StatusCode::Ok);
    EXPECT_EQ(image.indexCanvas[0], 0);
    EXPECT_EQ(image.indexCanvas[2], 9);
    EXPECT_EQ(Pixel(0, 0), 0u);                       // not plotted
    EXPECT_EQ(Pixel(0, 1), PixelOf({200, 100, 50}));  // index 0, plotted
    EXPECT_EQ(Pixel(1, 1), 0u);
}

TEST_F(CodecDecodeTest, OwnPaletteIsReadFromTheBlockAndReplacesThePaletteEveryRun) {
    Palette p = DistinctPalette();
    SetEntry(p, 1, {10, 20, 30});
    Load(TilBuilder().type(3).size(2, 1).paletteInside(p).row(2, {1, 1}));
    image.palette = UniformPalette({1, 1, 1});
    ASSERT_EQ(Decode(1), StatusCode::Ok);
    EXPECT_EQ(image.palette, p);
    EXPECT_EQ(image.paletteOffset, 26u + 4u + 6u);
    EXPECT_EQ(Pixel(1, 0), PixelOf({10, 20, 30}));

    image.palette = UniformPalette({1, 1, 1});
    ASSERT_EQ(Decode(1), StatusCode::Ok);
    EXPECT_EQ(image.palette, p);
}

TEST_F(CodecDecodeTest, PaletteFileDecoderUsesTheCurrentPaletteAndLeavesTheOffsetAlone) {
    Palette p = UniformPalette({9, 8, 7});
    SetEntry(p, 1, {1, 2, 3});
    Load(TilBuilder().type(3).size(2, 1).paletteNumber(0x1234).row(2, {1, 0}));
    image.paletteOffset = 777;
    image.palette = p;
    ASSERT_EQ(Decode(1), StatusCode::Ok);
    EXPECT_EQ(image.paletteOffset, 777u);
    EXPECT_EQ(image.palette, p);
    EXPECT_EQ(Pixel(0, 0), PixelOf({1, 2, 3}));
    EXPECT_EQ(Pixel(1, 0), PixelOf({9, 8, 7}));
}

TEST_F(CodecDecodeTest, EntriesDifferingOnlyInTheirFourthByteGiveTheSameColour) {
    Palette p = UniformPalette({0, 0, 0});
    SetEntry(p, 1, {40, 50, 60}, 0x00);
    SetEntry(p, 2, {40, 50, 60}, 0xFF);
    Load(TilBuilder().type(3).size(2, 1).paletteInside(p).row(2, {1, 2}));
    ASSERT_EQ(Decode(1), StatusCode::Ok);
    EXPECT_EQ(Pixel(0, 0), PixelOf({40, 50, 60}));
    EXPECT_EQ(Pixel(1, 0), Pixel(0, 0));
}

TEST_F(CodecDecodeTest, RowOffsetTableCutShortReadsMissingOffsetsAsZero) {
    // Two rows announced, the file ends before the table's second entry: that offset reads as 0,
    // which points at the table itself. Its first entry (08 00 00 00) reads as startFromRight 8
    // and count 0: an empty row.
    std::vector<std::uint8_t> bytes =
        TilBuilder().type(3).size(3, 2).paletteNumber(0).row(1, {5}).row(1, {6}).Bytes();
    bytes.resize(26 + 4);
    Load(bytes);
    image.palette = DistinctPalette();
    ASSERT_EQ(Decode(1), StatusCode::Ok);
    EXPECT_EQ(image.rowOffsets[1], 0u);
    EXPECT_EQ(image.rowPlacement[1].startFromRight, 8);
    EXPECT_EQ(image.rowPlacement[1].pixelCount, 0);
    // Row 0's record lies past the cut too: empty.
    ExpectRowPicture({"...", "..."});
}

}  // namespace
