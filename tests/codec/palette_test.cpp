// The colour rules, palette files and palette blocks.
#include "til/palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/til_builder.h"

namespace {

// `low` and `high` are the two stored bytes of one pixel, low byte first.
struct Colour16Case {
    std::uint8_t low, high;
    Rgb want;
};

// Each field of the 5-6-5 value is shifted up into 8 bits with the freed low bits set to 1. Red
// and blue become v << 3 | 7, and green becomes v << 2 | 3. For 0x1234 that gives 2 -> 23, 17 ->
// 71 and 20 -> 167.
TEST(ColourRules, SixteenBitValuesWidenWithTheFreedBitsSet) {
    const Colour16Case cases[] = {
        {0x00, 0x00, {7, 3, 7}},        // no 16-bit pixel is pure black
        {0xFF, 0xFF, {255, 255, 255}},  //
        {0x00, 0xF8, {255, 3, 7}},      // 0xF800 red only
        {0xE0, 0x07, {7, 255, 7}},      // 0x07E0 green only
        {0x1F, 0x00, {7, 3, 255}},      // 0x001F blue only
        {0x20, 0x00, {7, 7, 7}},        // lowest green bit sits in the low byte
        {0x00, 0x08, {15, 3, 7}},       // lowest red bit
        {0x34, 0x12, {23, 71, 167}},    // 0x1234: red 2, green 17, blue 20
    };
    for (const Colour16Case& c : cases) {
        EXPECT_EQ(Colour16(c.low, c.high), c.want) << "bytes " << int(c.low) << " " << int(c.high);
    }
}

TEST(ColourRules, ColourValuePutsRedInTheLowestByte) {
    // Red goes in bits 0 to 7, green in bits 8 to 15 and blue in bits 16 to 23, and the top byte
    // is 0.
    EXPECT_EQ(ColourValue({0x11, 0x22, 0x33}), 0x00332211u);
}

// The fourth byte of an entry never affects its colour, so entries 200 and 201 read alike. An
// entry that was never set reads as black.
TEST(ColourRules, PaletteColourReadsTheFirstThreeBytesOfTheEntry) {
    Palette p{};
    SetEntry(p, 200, {1, 2, 3}, 0xEE);
    SetEntry(p, 201, {1, 2, 3}, 0x00);
    EXPECT_EQ(PaletteColour(p, 200), (Rgb{1, 2, 3}));
    EXPECT_EQ(PaletteColour(p, 201), PaletteColour(p, 200));
    EXPECT_EQ(PaletteColour(p, 199), (Rgb{0, 0, 0}));
}

struct PaletteFileCase {
    const char* name;
    std::size_t length;
    // Entries that must hold the file's colour; entries from `firstZero` on read as zero.
    int firstZero;
};

// gtest calls this overload to print a case, so failure output shows its name and not raw bytes.
void PrintTo(const PaletteFileCase& c, std::ostream* os) { *os << c.name; }

class PaletteFiles : public ::testing::TestWithParam<PaletteFileCase> {};

// The palette starts as all 9s, so any entry the file lacks must be set to zero, not just left
// alone. For example, a length of 8 + 512 leaves 512 / 4 = 128 entries with the file's colours.
TEST_P(PaletteFiles, LoadWhatTheFileHoldsAndZeroWhatItLacks) {
    const PaletteFileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.Path("pal.spl");
    ASSERT_TRUE(WritePaletteFile(path, DistinctPalette(), c.length));
    Palette p = UniformPalette({9, 9, 9});
    ASSERT_TRUE(LoadPaletteFile(path.c_str(), p));
    for (int i = 0; i < 256; ++i) {
        const Rgb want = i < c.firstZero
                             ? PaletteColour(DistinctPalette(), static_cast<std::uint8_t>(i))
                             : Rgb{0, 0, 0};
        ASSERT_EQ(PaletteColour(p, static_cast<std::uint8_t>(i)), want) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, PaletteFiles,
                         ::testing::Values(PaletteFileCase{"Exact", 1032, 256},
                                           PaletteFileCase{"Longer", 4000, 256},
                                           PaletteFileCase{"HalfTheEntries", 8 + 512, 128},
                                           PaletteFileCase{"OneEntry", 8 + 4, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the 8-byte head and the 1024 entry bytes are read. The 1024 bytes of 0x42 after them change
// nothing.
TEST(PaletteFile, LongerFileIgnoresEverythingAfterTheBlock) {
    TempDir dir;
    std::vector<std::uint8_t> bytes = PaletteFileOfLength(DistinctPalette(), 1032);
    bytes.insert(bytes.end(), 1024, 0x42);
    const std::string path = dir.Write("pal.big", bytes);
    Palette p{};
    ASSERT_TRUE(LoadPaletteFile(path.c_str(), p));
    EXPECT_EQ(p, DistinctPalette());
}

// Bytes 0 to 7 are skipped, so entry 0 starts at byte 8, and its red becomes 12.
TEST(PaletteFile, TheFirstEightBytesAreNotPartOfThePalette) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(1032, 0);
    for (int i = 0; i < 8; ++i) bytes[i] = 0xFF;
    bytes[8] = 12;
    const std::string path = dir.Write("pal.x", bytes);
    Palette p = UniformPalette({1, 1, 1});
    ASSERT_TRUE(LoadPaletteFile(path.c_str(), p));
    EXPECT_EQ(PaletteColour(p, 0), (Rgb{12, 0, 0}));
}

// With at most 8 bytes there are no entry bytes, and the load still counts as success. In this
// case the palette is kept as it was, not zeroed.
TEST(PaletteFile, NoEntryBytesAtAllLeavesThePaletteAsItWas) {
    TempDir dir;
    for (std::size_t length : {0u, 5u, 8u}) {
        const std::string path = dir.Path("short" + std::to_string(length) + ".spl");
        ASSERT_TRUE(WritePaletteFile(path, DistinctPalette(), length));
        Palette p = UniformPalette({4, 5, 6});
        EXPECT_TRUE(LoadPaletteFile(path.c_str(), p));
        EXPECT_EQ(p, UniformPalette({4, 5, 6})) << length;
    }
}

// When the file cannot be opened, the call returns false before it touches the palette.
TEST(PaletteFile, MissingFileFailsAndLeavesThePaletteAsItWas) {
    TempDir dir;
    Palette p = UniformPalette({4, 5, 6});
    EXPECT_FALSE(LoadPaletteFile(dir.Path("7.spl").c_str(), p));
    EXPECT_EQ(p, UniformPalette({4, 5, 6}));
}

class PaletteBlock : public ::testing::Test {
  protected:
    // A file of `before` filler bytes followed by a palette block, cut at `length`.
    std::FILE* FileWithBlockAt(std::size_t before, std::size_t length) {
        std::vector<std::uint8_t> bytes(before, 0x33);
        std::vector<std::uint8_t> block = PaletteFileBytes(DistinctPalette());
        bytes.insert(bytes.end(), block.begin(), block.end());
        bytes.resize(length);
        file_ = std::fopen(dir_.Write("block.til", bytes).c_str(), "rb");
        return file_;
    }
    // The file is closed here and not in each test, so a failed ASSERT that returns early still
    // closes it.
    void TearDown() override {
        if (file_ != nullptr) std::fclose(file_);
    }
    TempDir dir_;
    std::FILE* file_ = nullptr;
};

TEST_F(PaletteBlock, IsReadEightBytesAfterItsOffset) {
    // The offset given points at the block's 8-byte head, and the 256 entries are read from 8
    // bytes after it.
    std::FILE* f = FileWithBlockAt(100, 100 + 1032);
    ASSERT_NE(f, nullptr);
    Palette p{};
    ReadPaletteBlock(f, 100, p);
    EXPECT_EQ(p, DistinctPalette());
}

// An offset at the end of the file, or far past it, yields no entry bytes, so the palette keeps
// its 7s.
TEST_F(PaletteBlock, PastTheEndLeavesThePaletteUnchanged) {
    std::FILE* f = FileWithBlockAt(100, 100 + 1032);
    ASSERT_NE(f, nullptr);
    Palette p = UniformPalette({7, 7, 7});
    ReadPaletteBlock(f, 100 + 1032, p);
    EXPECT_EQ(p, UniformPalette({7, 7, 7}));
    ReadPaletteBlock(f, 0xFFFFFFFFu, p);
    EXPECT_EQ(p, UniformPalette({7, 7, 7}));
}

TEST_F(PaletteBlock, PartlyPastTheEndReadsTheMissingBytesAsZero) {
    // The file ends 10 bytes into entry 3.
    std::FILE* f = FileWithBlockAt(50, 50 + 8 + 14);
    ASSERT_NE(f, nullptr);
    Palette p = UniformPalette({7, 7, 7});
    // Once some entry bytes exist, every missing byte becomes zero, down to entry 255, and nothing
    // keeps its old 7. Compare this with a block that has no entry bytes at all, which leaves the
    // palette alone.
    ReadPaletteBlock(f, 50, p);
    EXPECT_EQ(PaletteColour(p, 2), PaletteColour(DistinctPalette(), 2));
    EXPECT_EQ(p[12], DistinctPalette()[12]);
    EXPECT_EQ(p[13], DistinctPalette()[13]);
    EXPECT_EQ(p[14], 0);
    EXPECT_EQ(PaletteColour(p, 4), (Rgb{0, 0, 0}));
    EXPECT_EQ(PaletteColour(p, 255), (Rgb{0, 0, 0}));
}

}  // namespace
