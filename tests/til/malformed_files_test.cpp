// Malformed and hostile files: each row of the table is a .til file that is run through "Open..."
// on the scripted viewer (then the three alignment buttons and "Save..."), and through the decoders
// in every alignment mode followed by the conversion to TGA pixels. Every one must end without a
// fault, with the result, the message and the picture the row gives. Rows marked "found by
// fuzzing" are inputs the fuzz targets in fuzz/ turned up; the others are made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "export/picture_source.h"
#include "support/viewer_fixture.h"
#include "til/decode_fixture.h"
#include "til/palette.h"

namespace {

// A raw header: type at 0, imgY at 2, imgX at 4, the type-1 flag at 16, the type-3 flag at 20 and
// the palette reference at 22; every other byte 0, the whole cut or padded to `length` bytes.
std::vector<std::uint8_t> Header(std::uint16_t type, std::uint16_t imgX, std::uint16_t imgY,
                                 std::size_t length, std::uint8_t flag8 = 0,
                                 std::uint16_t flag16 = 0, std::uint32_t reference = 0) {
    std::vector<std::uint8_t> b(std::max<std::size_t>(length, 26), 0);
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(0, type);
    put16(2, imgY);
    put16(4, imgX);
    b[16] = flag8;
    put16(20, flag16);
    for (int i = 0; i < 4; ++i) b[22 + i] = static_cast<std::uint8_t>(reference >> (8 * i));
    b.resize(length);
    return b;
}

struct MalformedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // What Open leaves in `loaded`, and what every decoder run gives.
    int result;
    // The one message box a failed decode shows ("caption|text"), or none.
    std::string message;
    // The picture a successful decode leaves, the same in every alignment mode: rows of palette
    // indices ('0'..'9') of the paletted kinds, or the blue, green, red bytes of a 16-bit picture.
    std::vector<std::string> indices;
    std::vector<std::uint8_t> bgr;
};

void PrintTo(const MalformedFile& f, std::ostream* os) { *os << f.name; }

// Found by fuzzing (as a slow input): 1000 rows that all name one record, which claims 32767
// anchored pixels and holds two. Every row shows the two; reading a row costs no more than the
// picture's width.
std::vector<std::uint8_t> RowsSharingOneLongRecord() {
    TilBuilder b;
    b.type(3).size(2, 1000).paletteInside(DistinctPalette()).rawRow(2, 0xFFFF, {1, 2});
    for (int y = 1; y < 1000; ++y) b.rowOffset(4 * 1000);  // the record right after the table
    return b.Bytes();
}

// Bytes written as hexadecimal digits.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Found by fuzzing (a timeout): 156 bytes announcing width 0 and 64727 rows whose records claim up
// to 32767 pixels each. Its palette number is set to 0 here, so Open finds "1.spl".
std::vector<std::uint8_t> ZeroWidthRowsClaimingManyPixels() {
    return FromHex(
        "0300d7fc00000c000000160003000600a5a5a5a5a5a500000000a5a5a5a5a5a5a5a500a5a5a50000"
        "d7fc00000c000000160000c5c5c5c5a500a5a5a50000290000000c000000160000c5c5c5c5c5c5c5"
        "c5c5c5001b00000006000600052a4f7499a5a5a50000290000000c000000160000c5c5c5c5c5c5c5"
        "c5c5c5001b00000006000600052a4f7499be010001800703be0100018007030004800102");
}

std::vector<MalformedFile> MalformedFiles() {
    const Palette palette = DistinctPalette();
    const std::vector<std::string> none;
    return {
        {"EmptyFile", {}, 0, "", none, {}},
        // Type 1 with 5 rows of width 0: an empty picture, which loads and converts to nothing.
        {"HeaderCutAfterThreeBytes", {0x01, 0x00, 0x05}, 1, "", none, {}},
        // Type 3 without its flag: a palette file is used; the offset table reads as zeros, so
        // every row's record lies at 26, where the file has nothing left: empty rows.
        {"HeaderCutAfterWidth", Header(3, 2, 2, 6), 1, "", {"00", "00"}, {}},
        {"Type2HeaderOnly", Header(2, 3, 3, 26), 0, "", none, {}},
        // 65535 x 65535 announced on 30 bytes: no surface is given for it, whatever the kind.
        {"Huge16BitOn30Bytes", Header(1, 65535, 65535, 30), 0, kSurfaceFailed, none, {}},
        {"Huge8BitOn30Bytes", Header(1, 65535, 65535, 30, 1), 0, kSurfaceFailed, none, {}},
        {"HugeRowsOwnPaletteOn30Bytes",
         Header(3, 65535, 65535, 30, 0, 1),
         0,
         kSurfaceFailed,
         none,
         {}},
        {"HugeRowsPaletteFileOn30Bytes",
         Header(3, 65535, 65535, 30, 0, 0),
         0,
         kSurfaceFailed,
         none,
         {}},
        // An empty picture of the largest width is no surface memory at all.
        {"ZeroRowsOfMaximumWidth", Header(3, 65535, 0, 26, 0, 1), 1, "", {}, {}},
        // A row offset of 0xFFFFFFFF puts the record past any file: an empty row.
        {"RowOffsetFFFFFFFF",
         TilBuilder()
             .type(3)
             .size(4, 2)
             .paletteInside(palette)
             .anchorRow(4, {1, 2})
             .rowOffset(0xFFFFFFFF)
             .Bytes(),
         1,
         "",
         {"1200", "0000"},
         {}},
        // Anchor flag and 32767 pixels: the row starts 2 columns left of the right edge in every
        // mode; the bytes after its two indices (the next record, the palette block) fall past
        // the right edge.
        {"AnchorPixelCountFFFF",
         TilBuilder()
             .type(3)
             .size(5, 2)
             .paletteInside(palette)
             .rawRow(2, 0xFFFF, {3, 4})
             .anchorRow(5, {1})
             .Bytes(),
         1,
         "",
         {"00034", "10000"},
         {}},
        // The anchor flag with no pixels: an empty row.
        {"AnchorWithoutPixels",
         TilBuilder().type(3).size(2, 1).paletteInside(palette).rawRow(1, 0x8000, {}).Bytes(),
         1,
         "",
         {"00"},
         {}},
        // A row that starts 65535 columns left of the right edge lies wholly left of column 0.
        {"StartFarLeftOfThePicture",
         TilBuilder().type(3).size(3, 1).paletteInside(palette).anchorRow(0xFFFF, {1, 2}).Bytes(),
         1,
         "",
         {"000"},
         {}},
        // A row wider than the picture keeps only the columns inside it.
        {"RowWiderThanThePicture",
         TilBuilder()
             .type(3)
             .size(3, 1)
             .paletteInside(palette)
             .anchorRow(3, {1, 2, 3, 4, 5})
             .Bytes(),
         1,
         "",
         {"123"},
         {}},
        // A palette block at 0xFFFFFFF8 + 8 lies past the end: the palette stays as it was.
        {"PaletteOffsetFFFFFFF8",
         TilBuilder()
             .type(1)
             .size(3, 2)
             .flag8(1)
             .paletteReference(0xFFFFFFF8)
             .indices({1, 2, 3, 4, 5, 6})
             .Bytes(),
         1,
         "",
         {"123", "456"},
         {}},
        // A 16-bit picture cut inside its second pixel: the missing high byte reads as 0.
        {"Direct16CutInsideAPixel",
         TilBuilder().type(1).size(2, 1).pixels16({0xF800, 0x07E0}).truncate(29).Bytes(),
         1,
         "",
         none,
         {0x07, 0x03, 0xFF, 0x07, 0x1F, 0x07}},
        {"RowsSharingOneLongRecordFoundByFuzzing",
         RowsSharingOneLongRecord(),
         1,
         "",
         std::vector<std::string>(1000, "12"),
         {}},
        {"ZeroWidthRowsClaimingManyPixelsFoundByFuzzing",
         ZeroWidthRowsClaimingManyPixels(),
         1,
         "",
         std::vector<std::string>(64727, ""),
         {}},
        // Found by fuzzing: width 0 and 0xA5A5 rows. An empty surface has no rows to draw on.
        {"ZeroWidthManyRowsFoundByFuzzing",
         {0x01, 0x00, 0xa5, 0xa5, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1f, 0x00, 0x58, 0x11, 0x91,
          0x22, 0x00},
         1,
         "",
         none,
         {}},
    };
}

std::string TestName(const ::testing::TestParamInfo<MalformedFile>& info) {
    return info.param.name;
}

// The decoders in every alignment mode, each followed by the conversion to TGA pixels.
class MalformedFileDecode : public DecodeTest,
                            public ::testing::WithParamInterface<MalformedFile> {};

TEST_P(MalformedFileDecode, DecodesInEveryModeToTheExpectedPicture) {
    const MalformedFile& f = GetParam();
    // A palette file was loaded before a row-record file without its own palette is decoded; a
    // file whose palette block lies past its end keeps this one too.
    image.palette = DistinctPalette();
    Load(f.bytes);
    const std::vector<int> modes = image.type == kTypeRows
                                       ? std::vector<int>{kAlignLeft, kAlignOffset, kAlignRight}
                                       : std::vector<int>{kAlignOffset};
    for (int mode : modes) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        messages.boxes.clear();
        ASSERT_EQ(Decode(mode), f.result);
        const std::vector<std::string> want =
            f.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.message};
        EXPECT_EQ(MessageTexts(), want);
        if (f.result != 1) {
            EXPECT_EQ(display.tilSurface, nullptr);
            continue;
        }

        std::vector<std::uint8_t> bgr;
        SourceStatus status = SourceStatus::UnsupportedKind;
        ASSERT_TRUE(ConvertToBgr(image, bgr, nullptr, &status)) << SourceStatusText(status);
        if (image.type == kTypeFlat && image.sub == 0) {
            EXPECT_EQ(bgr, f.bgr);
            continue;
        }
        ASSERT_EQ(static_cast<int>(f.indices.size()), image.imgY);
        std::vector<std::uint8_t> want_bgr;
        for (const std::string& row : f.indices) {
            ASSERT_EQ(static_cast<int>(row.size()), image.imgX);
            for (char c : row) {
                const Rgb colour =
                    PaletteColour(DistinctPalette(), static_cast<std::uint8_t>(c - '0'));
                want_bgr.insert(want_bgr.end(), {colour.b, colour.g, colour.r});
            }
        }
        EXPECT_EQ(bgr, want_bgr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedFileDecode, ::testing::ValuesIn(MalformedFiles()),
                         TestName);

// "Open..." on the scripted viewer, then the three alignment buttons and "Save...". A palette file
// "1.spl" lies beside the file, for the row-record files that name palette number 0.
class MalformedFileOpen : public ::testing::TestWithParam<MalformedFile> {
  protected:
    ViewerHarness v;
    TempDir dir;
};

TEST_P(MalformedFileOpen, OpensAndSavesWithoutFaultAsTheTableSays) {
    const MalformedFile& f = GetParam();
    const std::string til = dir.Write("malformed.til", f.bytes);
    ASSERT_TRUE(WritePaletteFile(dir.Path("1.spl"), DistinctPalette()));
    const std::string tga = dir.Path("malformed.tga");

    v.platform.QueueFileDialogAnswer(til);
    v.platform.PostCommand(ids::kFileOpen);
    v.platform.Post([&] {
        EXPECT_EQ(v.dialog.tilImage.loaded, f.result);
        std::vector<std::string> boxes;
        for (const std::string& line : v.platform.log) {
            if (line.rfind("msgbox ", 0) == 0) boxes.push_back(line.substr(7));
        }
        const std::vector<std::string> want =
            f.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.message};
        EXPECT_EQ(boxes, want);
    });
    for (int button : {ids::kAlignLeftButton, ids::kAlignRightButton, ids::kAlignOffsetButton}) {
        v.platform.PostCommand(button);
        v.platform.Post([&] { EXPECT_EQ(v.dialog.tilImage.loaded, f.result); });
    }
    if (f.result == 1) {
        v.platform.QueueFileDialogAnswer(tga);
        v.platform.PostCommand(ids::kFileSave);
    }
    v.Run();

    if (f.result == 1) {
        const TilImage& image = v.dialog.tilImage;
        const std::vector<std::uint8_t> saved = ReadFileBytes(tga);
        EXPECT_EQ(saved.size(), 18 + 3 * static_cast<std::size_t>(image.imgX) *
                                         static_cast<std::size_t>(image.imgY));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedFileOpen, ::testing::ValuesIn(MalformedFiles()), TestName);

// Palette blocks at offsets that no file reaches, the largest ones included: the offset of the
// entries (block offset + 8) must not wrap around to the start of the file. Found by fuzzing:
// an offset of 2^64 - 1 read the entries from offset 7.
TEST(MalformedPaletteBlock, OffsetsPastEveryFileLeaveThePaletteAsItWas) {
    TempDir dir;
    const Palette inFile = DistinctPalette();
    const std::string path = dir.Write("block.spl", PaletteFileBytes(inFile));
    const Palette before = UniformPalette({9, 8, 7});
    for (std::uint64_t offset : {std::uint64_t{0xFFFFFFF8}, std::uint64_t{1032},
                                 std::numeric_limits<std::uint64_t>::max() - 8,
                                 std::numeric_limits<std::uint64_t>::max() - 7,
                                 std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(offset);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        Palette palette = before;
        ReadPaletteBlock(file, offset, palette);
        std::fclose(file);
        EXPECT_EQ(palette, before);
    }
    // The control: the block at 0 is read.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Palette palette = before;
    ReadPaletteBlock(file, 0, palette);
    std::fclose(file);
    EXPECT_EQ(palette, inFile);
}

}  // namespace
