#include "support/malformed_files.h"

#include <algorithm>

#include "support/til_builder.h"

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

}  // namespace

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
        {"Huge16BitOn30Bytes", Header(1, 65535, 65535, 30), 0, kSurfaceRefused, none, {}},
        {"Huge8BitOn30Bytes", Header(1, 65535, 65535, 30, 1), 0, kSurfaceRefused, none, {}},
        {"HugeRowsOwnPaletteOn30Bytes",
         Header(3, 65535, 65535, 30, 0, 1),
         0,
         kSurfaceRefused,
         none,
         {}},
        {"HugeRowsPaletteFileOn30Bytes",
         Header(3, 65535, 65535, 30, 0, 0),
         0,
         kSurfaceRefused,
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
