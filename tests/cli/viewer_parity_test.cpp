// tilconv against the viewer: for every kind of file, every alignment and every kind of palette
// file, the TGA that tilconv writes is byte for byte the one the viewer's "Save..." writes after
// Open (and "Set pall..."), and a file fails in tilconv exactly when the viewer has nothing to
// save. The reports of --info are the viewer's fileReport.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>

#include "cli_harness.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

struct PaletteChoice {
    const char* name;
    std::optional<std::size_t> length;  // the palette file's length; none: no --palette
};

const PaletteChoice kPalettes[] = {
    {"none", std::nullopt},
    {"whole", 1032},
    {"cut short", 500},  // the entries past the end read as 0
    {"tiny", 5},         // too short to hold any entry: the palette in use stays
};

std::string OutputOf(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / fs::path(name).replace_extension(".tga")).string();
}

TEST(ViewerParity, EveryKindEveryAlignmentEveryPaletteFile) {
    TempDir dir;
    const std::vector<Fixture> fixtures = EveryKind();
    const std::vector<std::string> inputs = WriteFixtures(fixtures, dir.path());

    for (int align = 0; align < 3; ++align) {
        for (const PaletteChoice& choice : kPalettes) {
            SCOPED_TRACE(std::string("align ") + std::to_string(align) + ", palette " +
                         choice.name);
            const std::string out = dir.Path("out" + std::to_string(align) + choice.name);
            std::optional<std::string> palette;
            if (choice.length) {
                palette = dir.Path("chosen.spl");
                ASSERT_TRUE(WritePaletteFile(*palette, OtherPalette(), *choice.length));
            }
            const char* alignNames[] = {"left", "offset", "right"};
            std::vector<std::string> args = {"-q", "-a", alignNames[align], "-o", out};
            if (palette) args.insert(args.end(), {"-p", *palette});
            args.insert(args.end(), inputs.begin(), inputs.end());
            const RunResult run = RunTilconv(args);
            EXPECT_EQ(run.status, 1) << run.err;

            for (std::size_t i = 0; i < fixtures.size(); ++i) {
                SCOPED_TRACE(fixtures[i].name);
                const std::string tilconvOutput = OutputOf(out, fixtures[i].name);
                const ViewerOutcome viewer =
                    SaveWithViewer(inputs[i], align, palette, dir.Path("viewer.tga"));
                fs::remove(dir.Path("viewer.tga"));
                const bool converted = fs::exists(tilconvOutput);
                EXPECT_EQ(converted, viewer.saved);
                const bool expected =
                    fixtures[i].converts || (palette && fixtures[i].name == "nopal.til");
                EXPECT_EQ(converted, expected);
                // A failed file is one line on standard error; a converted one is not named.
                const bool named = run.err.find(inputs[i] + ":") != std::string::npos;
                EXPECT_EQ(named, !converted) << run.err;
                if (converted && viewer.saved) {
                    const Bytes mine = ReadFileBytes(tilconvOutput);
                    EXPECT_EQ(mine, viewer.tga)
                        << "tilconv " << Hex(mine, 0, 48) << "\nviewer  " << Hex(viewer.tga, 0, 48);
                }
            }
        }
    }
}

TEST(ViewerParity, InfoPrintsTheReportsOpenWrites) {
    TempDir dir;
    const std::vector<Fixture> fixtures = EveryKind();
    const std::vector<std::string> inputs = WriteFixtures(fixtures, dir.path());

    std::vector<std::string> args = {"-i"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const RunResult run = RunTilconv(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::string expected;
    for (const std::string& input : inputs) {
        expected += SaveWithViewer(input, 1, std::nullopt, dir.Path("viewer.tga")).report;
        fs::remove(dir.Path("viewer.tga"));
    }
    EXPECT_EQ(run.out, expected);
    // Reporting writes nothing.
    for (const Fixture& f : fixtures) EXPECT_FALSE(fs::exists(OutputOf(dir.path(), f.name)));
}

// Every sample the generator made converts as the viewer saves it, in every alignment, with its
// own palettes and with the other palette file of samples/, as TGA and as PNG with the same pixels.
TEST(ViewerParity, Samples) {
    const fs::path samples = fs::path(QUORVEX_SOURCE_DIR) / "samples";
    std::vector<std::string> inputs;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(samples, error)) {
        if (entry.path().extension() == ".til") inputs.push_back(entry.path().string());
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) GTEST_SKIP() << "no .til files in " << samples;
    const std::string otherPalette = (samples / "pal.alt").string();

    TempDir dir;
    const char* alignNames[] = {"left", "offset", "right"};
    int converted = 0;
    for (int align = 0; align < 3; ++align) {
        for (const bool withPalette : {false, true}) {
            if (withPalette && !fs::exists(otherPalette)) continue;
            SCOPED_TRACE(std::string(alignNames[align]) + (withPalette ? ", pal.alt" : ""));
            const std::string tgaFolder = dir.Path("tga");
            const std::string pngFolder = dir.Path("png");
            fs::remove_all(tgaFolder);
            fs::remove_all(pngFolder);
            std::vector<std::string> args = {"-q", "-a", alignNames[align], "-o", tgaFolder};
            if (withPalette) args.insert(args.end(), {"-p", otherPalette});
            args.insert(args.end(), inputs.begin(), inputs.end());
            const RunResult tga = RunTilconv(args);
            args[4] = pngFolder;
            args.insert(args.begin(), {"-f", "png"});
            const RunResult png = RunTilconv(args);
            EXPECT_EQ(tga.status, 0) << tga.err;
            EXPECT_EQ(png.status, 0) << png.err;

            const std::optional<std::string> palette =
                withPalette ? std::optional<std::string>(otherPalette) : std::nullopt;
            for (const std::string& input : inputs) {
                SCOPED_TRACE(input);
                const std::string name = fs::path(input).filename().string();
                const std::string tgaPath = OutputOf(tgaFolder, name);
                const ViewerOutcome viewer =
                    SaveWithViewer(input, align, palette, dir.Path("viewer.tga"));
                fs::remove(dir.Path("viewer.tga"));
                ASSERT_TRUE(viewer.saved);
                ++converted;
                const Bytes mine = ReadFileBytes(tgaPath);
                EXPECT_EQ(mine, viewer.tga);

                const TgaPicture picture = ReadTga(mine);
                ASSERT_TRUE(picture.ok);
                const Png read = ReadPng(
                    (fs::path(pngFolder) / fs::path(name).replace_extension(".png")).string());
                ASSERT_TRUE(read.ok);
                Bytes rgb = read.pixels;
                if (read.colourType == PNG_COLOR_TYPE_PALETTE) {
                    rgb.clear();
                    for (std::uint8_t index : read.pixels) {
                        rgb.insert(rgb.end(), {read.palette[index].r, read.palette[index].g,
                                               read.palette[index].b});
                    }
                }
                EXPECT_EQ(rgb, picture.rgb);
            }
        }
    }
    EXPECT_GT(converted, 0);
}

}  // namespace
