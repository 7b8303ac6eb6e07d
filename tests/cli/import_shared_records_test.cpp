// Originals whose rows share one long record, imported against a picture of their own size: the
// file written holds the shared record once, so it is at most the picture's own encoding plus the
// original, and tilconv's peak resident size stays small, whether the picture is the original as
// exported or has an edited row.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "support/temp_dir.h"
#include "support/til_builder.h"

namespace cli_test {
namespace {

// The most a run may take at its peak, in KiB; the rows of these originals, written one by one,
// would take from 400 MB to 1 GB.
constexpr long kPeakKb = 48 * 1024;

// 96 bytes: a sprite whose palette is 7.spl and whose first table entry, read as a record head,
// is (`width`, 32767): row 0 points past the end of the file (an empty row), and every other row
// points at that head, its entry being 0 or lying past the end of the file.
Bytes NinetySixBytes(std::uint16_t width, std::uint16_t height) {
    Bytes bytes = TilBuilder()
                      .type(3)
                      .size(width, height)
                      .paletteNumber(6)
                      .rowOffset(width | 32767u << 16)
                      .Bytes();
    bytes.resize(96, 0);
    return bytes;
}

// Every row points at one record that claims 32767 pixels, of which the file holds 64.
Bytes OneRecordForAll(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> held(64);
    for (std::size_t k = 0; k < held.size(); ++k) held[k] = static_cast<std::uint8_t>(1 + 3 * k);
    TilBuilder sprite;
    sprite.type(3).size(width, height).paletteNumber(6);
    sprite.rawRow(width, 32767, held);
    for (std::uint16_t y = 1; y < height; ++y) sprite.rowOffset(4u * height);
    return sprite.Bytes();
}

// What the picture alone encodes to at most: header, table, a record of the whole width a row.
std::uint64_t OwnEncoding(std::uint16_t width, std::uint16_t height) {
    return 26 + 4 * std::uint64_t{height} + std::uint64_t{height} * (4 + width);
}

TEST(ImportSharedRecords, TheFileMadeHoldsTheSharedRecordOnce) {
    struct Case {
        const char* name;
        Bytes (*original)(std::uint16_t, std::uint16_t);
        std::uint16_t width, height;
    };
    const Case cases[] = {
        {"96 bytes, 1 x 32767", NinetySixBytes, 1, 32767},
        {"96 bytes, 7 x 12000", NinetySixBytes, 7, 12000},
        {"one record for all, 1 x 32767", OneRecordForAll, 1, 32767},
        {"one record for all, 7 x 12000", OneRecordForAll, 7, 12000},
    };
    for (const Case& c : cases) {
        for (bool edited : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (edited ? ", a row recoloured" : ", as exported"));
            TempDir dir;
            const Bytes original = c.original(c.width, c.height);
            const std::string til = dir.Write("sprite.til", original);
            ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), DistinctPalette()));
            ASSERT_EQ(RunTilconv({"-o", dir.Path("tga"), til}).status, 0);
            Bytes tga = ReadFileBytes(dir.Path("tga/sprite.tga"));
            ASSERT_EQ(tga.size(), 18 + 3 * std::size_t{c.width} * c.height);
            if (edited) {
                // The middle row's first cell shows entry 200.
                const Rgb colour = PaletteColour(DistinctPalette(), 200);
                const std::size_t at = 18 + 3 * (std::size_t{c.width} * (c.height / 2));
                tga[at] = colour.b;
                tga[at + 1] = colour.g;
                tga[at + 2] = colour.r;
            }
            const std::string picture = dir.Write("sprite.tga", tga);
            const RunResult run =
                RunTilconvAtMost(60, {"-f", "til", "--like", til, "-o", dir.Path("out"), picture});
            ASSERT_EQ(run.status, 0) << run.err;
            const Bytes made = ReadFileBytes(dir.Path("out/sprite.til"));
            EXPECT_LE(made.size(), OwnEncoding(c.width, c.height) + original.size());
            EXPECT_LT(run.peakKb, kPeakKb) << "peak resident size " << run.peakKb << " KiB";
            // The file made shows the picture.
            ASSERT_EQ(RunTilconv({"-o", dir.Path("back"), dir.Path("out/sprite.til")}).status, 0);
            EXPECT_EQ(ReadFileBytes(dir.Path("back/sprite.tga")), tga);
        }
    }
}

}  // namespace
}  // namespace cli_test
