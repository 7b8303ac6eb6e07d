// A picture at the import's cap (2^28 pixels) is mapped to palette indices a row at a time as it is
// read, never held whole as RGBA: tilconv's peak resident size stays well under a gigabyte, both
// when the PNG is imported and when a dry run fails on its colour, which another palette lacks.
// The pictures are made here, a row at a time (a PNG of 2^28 pixels of one colour is a few hundred
// kilobytes).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "support/temp_dir.h"
#include "support/til_builder.h"

namespace cli_test {
namespace {

constexpr std::uint32_t kSide = 16384;  // 16384 x 16384 = 2^28 pixels

// Writes a kSide x kSide RGBA PNG whose pixels all show `colour`.
bool WriteHugePng(const std::string& path, Rgb colour) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<std::uint8_t> row(4 * std::size_t{kSide});
    bool ok = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (std::uint32_t x = 0; x < kSide; ++x) {
            row[4 * x] = colour.r;
            row[4 * x + 1] = colour.g;
            row[4 * x + 2] = colour.b;
            row[4 * x + 3] = 255;
        }
        for (std::uint32_t y = 0; y < kSide; ++y) png_write_row(png, row.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

TEST(ImportMemory, APictureAtTheCapIsMappedAsItIsRead) {
    const Palette palette = DistinctPalette();
    const Rgb colour = PaletteColour(palette, 7);
    struct Case {
        const char* name;
        const char* paletteFile;  // 7.spl holds the picture's colour, 8.spl not
        bool dryRun;
        int status;
        std::string said;  // a part of what the run prints
        long peakKb;       // the most the run may take
    };
    // The file made alone holds 2^28 bytes; the picture as RGBA would take a gigabyte.
    const Case cases[] = {
        {"imported", "7.spl", false, 0, "", 800 * 1024},
        {"a dry run that fails", "8.spl", true, 1,
         "1 colour in 268435456 pixels is not in the palette", 512 * 1024},
    };
    TempDir dir;
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), palette));
    ASSERT_TRUE(WritePaletteFile(dir.Path("8.spl"), UniformPalette({1, 2, 3})));
    const std::string picture = dir.Path("huge.png");
    ASSERT_TRUE(WriteHugePng(picture, colour));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {
            "-f", "til",           "--kind", "paletted", "-p", dir.Path(c.paletteFile),
            "-o", dir.Path("out"), picture};
        if (c.dryRun) arguments.insert(arguments.begin(), "--dry-run");
        const RunResult run = RunTilconvAtMost(300, arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_LT(run.peakKb, c.peakKb) << "peak resident size " << run.peakKb << " KiB";
        if (c.status == 0) {
            // Its first and last pixels are entry 7.
            const std::string made = dir.Path("out/huge.til");
            ASSERT_EQ(std::filesystem::file_size(made), 26 + (std::uintmax_t{1} << 28) + 1032);
            std::FILE* file = std::fopen(made.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            for (long at : {26L, 26L + (1L << 28) - 1}) {
                std::fseek(file, at, SEEK_SET);
                EXPECT_EQ(std::fgetc(file), 7) << "at " << at;
            }
            std::fclose(file);
            std::remove(made.c_str());
        }
    }
}

}  // namespace
}  // namespace cli_test
