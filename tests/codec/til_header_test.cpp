// The .til header: field offsets, how the kind is decided, the palette file's name, and the
// builder's layout that every other test relies on.
#include "til/til_header.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/til_builder.h"

namespace {

class Header : public ::testing::Test {
  protected:
    // Writes the bytes to h.til and opens them into `image`. If the open fails, the ASSERT returns
    // only from this helper, and the test then reads from an unopened file.
    void Open(const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(image.tilFile.Open(dir.Write("h.til", bytes).c_str()));
    }
    TempDir dir;
    TilImage image;
};

TEST_F(Header, HeightIsAtTwoAndWidthAtFour) {
    // The builder's `size` takes the width first. The bytes hold the type at 0, the height at 2
    // and the width at 4, each as a little-endian 16-bit value.
    Open(TilBuilder().type(0x0103).size(0x0207, 0x0305).Bytes());
    ReadTilHeader(image);
    EXPECT_EQ(image.type, 0x0103);
    EXPECT_EQ(image.imgY, 0x0305);
    EXPECT_EQ(image.imgX, 0x0207);
}

// 0xFFFF reads as 65535, not as -1, so the fields are never treated as signed.
TEST_F(Header, ValuesAreUnsignedSixteenBit) {
    Open(TilBuilder().type(0xFFFF).size(0xFFFE, 0x8001).Bytes());
    ReadTilHeader(image);
    EXPECT_EQ(image.type, 65535);
    EXPECT_EQ(image.imgX, 65534);
    EXPECT_EQ(image.imgY, 32769);
}

TEST_F(Header, AShortFileReadsItsMissingFieldsAsZero) {
    // Three bytes give the type 3 and the low byte of the height. Every field past the end reads
    // as zero, and the header still counts as readable.
    Open({0x03, 0x00, 0x05});
    ASSERT_TRUE(ReadTilHeader(image));
    EXPECT_EQ(image.type, 3);
    EXPECT_EQ(image.imgY, 5);
    EXPECT_EQ(image.imgX, 0);
    EXPECT_EQ(image.sub, 0);
}

// `byte16` is the type-1 flag and `value20` is the type-3 flag. `previousSub` is stored before the
// read, so a case can show whether the read replaced it.
struct SubCase {
    const char* name;
    std::uint16_t type;
    std::uint8_t byte16;
    std::uint16_t value20;
    int previousSub;
    bool decodable;
    int wantSub;
};

void PrintTo(const SubCase& c, std::ostream* os) { *os << c.name; }

class Sub : public Header, public ::testing::WithParamInterface<SubCase> {};

// For types 1 and 3, the read sets `sub` from that type's flag. For any other type the read fails
// and `sub` keeps its earlier value. ReadHeaderFacts must reach the same type, sub and kind from
// the bytes alone, and gives no facts where the read fails.
TEST_P(Sub, IsDecidedByTheFlagOfTheType) {
    const SubCase& c = GetParam();
    const std::vector<std::uint8_t> bytes =
        TilBuilder().type(c.type).size(1, 1).flag8(c.byte16).flag16(c.value20).Bytes();
    Open(bytes);
    image.sub = c.previousSub;
    EXPECT_EQ(ReadTilHeader(image), c.decodable);
    EXPECT_EQ(image.sub, c.wantSub);
    // The header facts the plugins read from the bytes alone come to the same kind.
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(bytes);
    ASSERT_EQ(facts.has_value(), c.decodable);
    if (facts) {
        EXPECT_EQ(facts->Type(), c.type);
        EXPECT_EQ(facts->Sub(), c.wantSub);
        EXPECT_EQ(KindOf(image), facts->kind);
    }
}

// Type 1 tests one byte for non-zero; type 3 tests a 16-bit value for exactly 1.
INSTANTIATE_TEST_SUITE_P(Flags, Sub,
                         ::testing::Values(SubCase{"Type1Zero", 1, 0, 1, 1, true, 0},
                                           SubCase{"Type1One", 1, 1, 0, 0, true, 1},
                                           SubCase{"Type1HighBitOnly", 1, 0x80, 0, 0, true, 1},
                                           SubCase{"Type1AllBits", 1, 0xFF, 0, 0, true, 1},
                                           SubCase{"Type3One", 3, 0, 1, 0, true, 1},
                                           SubCase{"Type3Zero", 3, 1, 0, 1, true, 0},
                                           SubCase{"Type3Two", 3, 0, 2, 1, true, 0},
                                           SubCase{"Type3HighByteOne", 3, 0, 256, 1, true, 0},
                                           SubCase{"Type3BothBytesOne", 3, 0, 0x0101, 1, true, 0},
                                           SubCase{"Type2KeepsSubOne", 2, 1, 1, 1, false, 1},
                                           SubCase{"Type2KeepsSubZero", 2, 1, 1, 0, false, 0},
                                           SubCase{"Type0", 0, 1, 1, 1, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each kind maps to a word and to a pair of type and sub, and both lead back to the same kind.
// KindNamed only accepts exact words, so "Paletted" and "sprite_spl" are rejected. KindOf rejects
// pairs outside types 1 and 3.
TEST(KindNames, AreTheModdersWordsAndReadBack) {
    const struct {
        TilKind kind;
        const char* name;
        std::int32_t type, sub;
    } kinds[] = {
        {TilKind::Paletted8, "paletted", 1, 1},
        {TilKind::Direct16, "rgb565", 1, 0},
        {TilKind::RowsOwnPalette, "sprite", 3, 1},
        {TilKind::RowsSplPalette, "sprite-spl", 3, 0},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(KindName(k.kind), k.name);
        EXPECT_EQ(KindNamed(k.name), k.kind);
        EXPECT_EQ(TypeOf(k.kind), k.type);
        EXPECT_EQ(SubOf(k.kind), k.sub);
        EXPECT_EQ(KindOf(k.type, k.sub), k.kind);
    }
    for (const char* word : {"", "Paletted", "sprite_spl", "rgb", "1"}) {
        EXPECT_FALSE(KindNamed(word)) << word;
    }
    EXPECT_FALSE(KindOf(2, 1));
    EXPECT_FALSE(KindOf(0, 0));
}

TEST(AlignNames, AreTheButtonsWordsOrTheirNumbers) {
    const struct {
        const char* text;
        std::optional<RowAlign> align;
    } cases[] = {
        {"left", RowAlign::Left}, {"0", RowAlign::Left},      {"offset", RowAlign::Offset},
        {"1", RowAlign::Offset},  {"right", RowAlign::Right}, {"2", RowAlign::Right},
        {"x", std::nullopt},      {"3", std::nullopt},        {"-1", std::nullopt},
        {"Left", std::nullopt},   {"", std::nullopt},         {"01", std::nullopt},
    };
    // AlignArgument accepts a word or a single digit from 0 to 2. Other values, a leading zero as
    // in "01", and uppercase letters are all refused.
    for (const auto& c : cases) EXPECT_EQ(AlignArgument(c.text), c.align) << '"' << c.text << '"';
    for (RowAlign align : kRowAligns) {
        EXPECT_EQ(AlignNamed(AlignName(align)), align);
        EXPECT_EQ(AlignArgument(AlignName(align)), align);
    }
    // A PNG's export record holds the word only.
    EXPECT_EQ(AlignNamed("1"), std::nullopt);
    // Any other value places rows as Left does, and is named so.
    EXPECT_EQ(AlignName(static_cast<RowAlign>(7)), "left");
}

// The file is named after the stored number plus one, in 32-bit arithmetic. For example, 41 gives
// "42.spl", and -1 gives "0.spl".
TEST(PaletteFileName, NamesTheNumberAfterTheStoredOne) {
    EXPECT_EQ(PaletteFileName(0), "1.spl");
    EXPECT_EQ(PaletteFileName(41), "42.spl");
    EXPECT_EQ(PaletteFileName(6), "7.spl");
    EXPECT_EQ(PaletteFileName(-1), "0.spl");
    EXPECT_EQ(PaletteFileName(-5), "-4.spl");
    EXPECT_EQ(PaletteFileName(INT32_MIN), "-2147483647.spl");
    // The largest number wraps round to the smallest.
    EXPECT_EQ(PaletteFileName(INT32_MAX), "-2147483648.spl");
}

// The same four bytes at 22 are read as a signed value. The raw 0x80000001 comes back as INT32_MIN
// + 1.
TEST_F(Header, PaletteNumberIsASignedThirtyTwoBitValueAtTwentyTwo) {
    Open(TilBuilder().type(3).size(1, 1).paletteNumber(-3).Bytes());
    EXPECT_EQ(ReadPaletteNumber(image), -3);
    Open(TilBuilder().type(3).size(1, 1).paletteReference(0x80000001u).Bytes());
    EXPECT_EQ(ReadPaletteNumber(image), INT32_MIN + 1);
}

// The row table holds two offsets measured from the end of the header: 8, just past the table, and
// 8 + 6 = 14 after row 0's record. The block starts at 26 + 8 + 6 + 5 = 45, and its 8 0xEE head
// bytes come before entry 0.
TEST(TilBuilderLayout, Type3FileWithPaletteInside) {
    Palette p{};
    SetEntry(p, 0, {0x11, 0x22, 0x33}, 0x44);
    const std::vector<std::uint8_t> bytes =
        TilBuilder().type(3).size(5, 2).paletteInside(p).row(2, {7, 8}).anchorRow(1, {9}).Bytes();
    // header 26 + table 8 + record 6 + record 5 + block 1032
    ASSERT_EQ(bytes.size(), 26u + 8u + 6u + 5u + 1032u);
    const std::vector<std::uint8_t> head = {
        3,    0,    2,    0,    5,    0,                                         // type, imgY, imgX
        0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,              // not read
        0,    0xA5, 0xA5, 0xA5,                                                  // type-1 flag
        1,    0,                                                                 // type-3 flag
        45,   0,    0,    0,                                                     // block at 45
        8,    0,    0,    0,    14,   0,    0,    0,                             // offsets from 26
        2,    0,    2,    0,    7,    8,                                         // row 0
        1,    0,    1,    0x80, 9,                                               // row 1, anchored
        0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x11, 0x22, 0x33, 0x44,  // block
    };
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);
}

// A 2 x 1 picture of 16-bit pixels takes 26 + 4 = 30 bytes with no block, and both its flag byte
// and its block offset are zero.
TEST(TilBuilderLayout, Type1SixteenBitPixelsLowByteFirst) {
    const std::vector<std::uint8_t> bytes =
        TilBuilder().type(1).size(2, 1).pixels16({0x1234, 0xF800}).Bytes();
    ASSERT_EQ(bytes.size(), 30u);
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(bytes[22], 0);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 26, bytes.end()),
              (std::vector<std::uint8_t>{0x34, 0x12, 0x00, 0xF8}));
}

}  // namespace
