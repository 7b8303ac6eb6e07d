// tilconv's palette conversions: the palette of a palette file, of a .til file's own block and of
// a sprite's numbered palette file written as GIMP palette, JASC-PAL, Adobe colour table and PNG
// swatch; each made back into a palette file byte for byte; malformed palette files refused with
// the line or byte that is wrong, and nothing written for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_harness.h"
#include "support/png_bytes.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// 256 distinct colours, none of them a plain ramp, so an entry read from the wrong place shows.
Palette DistinctPalette() {
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<std::uint8_t>(i);
        palette[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        palette[4 * i + 2] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
        palette[4 * i + 3] = 0;
    }
    return palette;
}

// A palette file: 8 skipped bytes, then the entries; `marked` fills every byte readers skip
// (the first 8, each fourth byte, a tail after the block) with bytes of its own.
Bytes SplBytes(const Palette& palette, bool marked) {
    Bytes bytes(8 + palette.size(), 0);
    std::copy(palette.begin(), palette.end(), bytes.begin() + 8);
    if (marked) {
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>("QVXPAL01"[i]);
        for (int i = 0; i < 256; ++i) bytes[8 + 4 * i + 3] = static_cast<std::uint8_t>(i ^ 0x5A);
        for (char c : std::string("tail")) bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct OutFormat {
    std::string format;  // -f
    std::string ending;  // of the output's name
};
const std::vector<OutFormat> kOutFormats = {
    {"gpl", ".gpl"}, {"pal", ".pal"}, {"act", ".act"}, {"swatch", "-palette.png"}};

// What each written format must hold, beside giving the palette back.
void CheckWritten(const std::string& format, const std::string& path, const Palette& palette) {
    const Bytes bytes = ReadFileBytes(path);
    if (format == "act") {
        ASSERT_EQ(bytes.size(), 768u);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(bytes[3 * i + 2], palette[4 * i + 2]) << i;
        }
    } else if (format == "gpl") {
        const std::string text = Text(bytes);
        EXPECT_EQ(text.rfind("GIMP Palette\n", 0), 0u);
        // Each entry is named by its index.
        EXPECT_NE(text.find("\n 17 238 122\t17\n"), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("\n255   0 252\t255\n"), std::string::npos);
    } else if (format == "pal") {
        EXPECT_EQ(Text(bytes).rfind("JASC-PAL\r\n0100\r\n256\r\n0 255 3\r\n", 0), 0u);
    } else {
        const Png png = ReadPng(path);
        ASSERT_TRUE(png.ok);
        EXPECT_EQ(png.width, 128u);
        EXPECT_EQ(png.height, 128u);
        EXPECT_EQ(png.colourType, 3);  // indexed
        ASSERT_EQ(png.palette.size(), 256u);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(png.palette[i], PaletteColour(palette, i)) << i;
        // 16 x 16 cells of 8 x 8 pixels, cell i of index i, row by row.
        for (std::uint32_t y : {0u, 7u, 8u, 77u, 127u}) {
            for (std::uint32_t x : {0u, 9u, 63u, 64u, 127u}) {
                EXPECT_EQ(png.pixels[y * 128 + x], (y / 8) * 16 + x / 8) << x << "," << y;
            }
        }
    }
}

// Every format, from each kind of file that holds or names a palette, out and back in.
TEST(PaletteFormats, EveryFormatOutAndBackGivesTheSamePaletteFile) {
    const Palette palette = DistinctPalette();
    struct Source {
        std::string name;
        Bytes bytes;
    };
    const std::vector<Source> sources = {
        {"game.spl", SplBytes(palette, false)},
        {"pal.x", SplBytes(palette, true)},
        {"flat.til",
         TilBuilder().type(1).size(2, 1).indices({1, 2}).paletteInside(palette).Bytes()},
        {"own.til", TilBuilder().type(3).size(2, 1).paletteInside(palette).row(2, {1, 2}).Bytes()},
        // Takes its colours from 7.spl beside it.
        {"ball.til", TilBuilder().type(3).size(2, 1).paletteNumber(6).row(2, {1, 2}).Bytes()},
    };
    for (const OutFormat& out : kOutFormats) {
        for (const Source& source : sources) {
            SCOPED_TRACE(out.format + " of " + source.name);
            TempDir dir;
            const std::string input = dir.Write(source.name, source.bytes);
            const std::string original = dir.Write("7.spl", SplBytes(palette, true));
            const RunResult run =
                RunTilconv({"-q", "-f", out.format, input, "-o", dir.Path("out")});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string stem = fs::path(source.name).stem().string();
            const std::string written = dir.Path("out/" + stem + out.ending);
            ASSERT_TRUE(fs::exists(written)) << run.err;
            CheckWritten(out.format, written, palette);

            // Back into a palette file: the skipped bytes are 0, or those of --like.
            const RunResult plain =
                RunTilconv({"-q", "-f", "spl", written, "-O", dir.Path("a.spl")});
            ASSERT_EQ(plain.status, 0) << plain.err;
            EXPECT_EQ(ReadFileBytes(dir.Path("a.spl")), SplBytes(palette, false));
            const RunResult like = RunTilconv(
                {"-q", "-f", "spl", "--like", original, written, "-O", dir.Path("b.spl")});
            ASSERT_EQ(like.status, 0) << like.err;
            EXPECT_EQ(ReadFileBytes(dir.Path("b.spl")), SplBytes(palette, true));
        }
    }
}

// Output names, -O and -n as for pictures.
TEST(PaletteFormats, NamesAndOutputOptions) {
    TempDir dir;
    const std::string spl = dir.Write("12.spl", SplBytes(DistinctPalette(), false));
    RunResult run = RunTilconv({"-q", "-f", "swatch", spl});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir.Path("12-palette.png")));
    run = RunTilconv({"-q", "-f", "gpl", spl});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(Text(ReadFileBytes(dir.Path("12.gpl"))).find("\nName: 12\n"), std::string::npos);

    const Bytes kept = BytesOf("mine");
    dir.Write("12.act", kept);
    run = RunTilconv({"-q", "-n", "-f", "act", spl});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir.Path("12.act")), kept);
    run = RunTilconv({"-q", "-f", "act", spl});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir.Path("12.act")).size(), 768u);

    // -O names the one output; a name of another format's extension is refused.
    run = RunTilconv({"-q", "-f", "pal", spl, "-O", dir.Path("game.pal")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Text(ReadFileBytes(dir.Path("game.pal"))).rfind("JASC-PAL\r\n", 0), 0u);
    run = RunTilconv({"-q", "-f", "gpl", spl, "-O", dir.Path("game.png")});
    EXPECT_EQ(run.status, 2);
    run = RunTilconv({"-q", "-f", "swatch", spl, "-O", dir.Path("sw.png")});
    EXPECT_EQ(run.status, 0) << run.err;
}

// Files that hold no palette to write.
TEST(PaletteFormats, FilesWithoutAPaletteFail) {
    TempDir dir;
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"flat16.til", TilBuilder().type(1).size(3, 1).pixels16({1, 2, 3}).Bytes()},
        {"nopal.til", TilBuilder().type(3).size(2, 1).paletteNumber(41).row(1, {1}).Bytes()},
        {"cut.til", TilBuilder()
                        .type(1)
                        .size(2, 1)
                        .indices({1, 2})
                        .paletteInside(DistinctPalette())
                        .truncate(600)
                        .Bytes()},
        {"short.spl", Bytes(1031, 7)},
    };
    const std::vector<std::string> reasons = {"a 16-bit picture has no palette", "42.spl",
                                              "cut short", "shorter than a palette file's 1032"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].first);
        const std::string input = dir.Write(files[i].first, files[i].second);
        const RunResult run = RunTilconv({"-q", "-f", "gpl", input, "-o", dir.Path("out")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(reasons[i]), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(dir.Path("out")));
}

std::string GimpLines(int entries, const std::string& extra = "") {
    std::string text = "GIMP Palette\nName: t\nColumns: 16\n#\n";
    for (int i = 0; i < entries; ++i) text += std::to_string(i % 256) + " 1 2\tx\n";
    return text + extra;
}

std::string JascLines(int entries, const std::string& count = "256") {
    std::string text = "JASC-PAL\n0100\n" + count + "\n";
    for (int i = 0; i < entries; ++i) text += "1 2 " + std::to_string(i % 256) + "\n";
    return text;
}

// Malformed palette files: each refused with the line or byte that is wrong, and no palette file
// made.
TEST(PaletteFormats, MalformedPaletteFilesAreRefusedWithTheLineOrByte) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string reason;
    };
    std::string badValue = GimpLines(256);
    badValue.replace(badValue.find("\n7 1 2"), 6, "\n7 300 2");
    std::string badLine = GimpLines(256);
    badLine.replace(badLine.find("\n9 1 2"), 6, "\n9 1 two");
    std::string junk(300, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 37 + 11);
    std::string act772(772, '\x10');
    act772[768] = 0;
    act772[769] = 16;
    const std::vector<Case> cases = {
        {"empty.gpl", "", "an empty file"},
        {"few.gpl", GimpLines(255), "it holds 255 entries; a palette has exactly 256"},
        {"many.gpl", GimpLines(257), "line 261: more than 256 entries"},
        {"value.gpl", badValue, "line 12: a value past 255 (300)"},
        {"line.gpl", badLine, "line 14: not an entry"},
        {"negative.gpl", GimpLines(256, "-1 0 0\n"), "line 261: not an entry"},
        {"header.gpl", "GIMP Palet\n" + GimpLines(256).substr(13), "line 1: not a GIMP palette"},
        {"junk.gpl", junk, "line 1: not a GIMP palette"},
        {"nul.gpl", GimpLines(3) + std::string("4 5\0 6\n", 7) + GimpLines(252).substr(35),
         "line 8: not an entry"},
        {"count.pal", JascLines(16, "16"), "line 3: 16 entries; a palette has exactly 256"},
        {"count2.pal", JascLines(300, "300"), "line 3: 300 entries, more than 256"},
        {"version.pal", "JASC-PAL\n0200\n256\n", "line 2: not version 0100"},
        {"ends.pal", JascLines(200), "it ends after 200 of its 256 entries"},
        {"more.pal", JascLines(257), "line 260: more than 256 entries"},
        {"value.pal", JascLines(255) + "1 2 256\n", "line 259: a value past 255 (256)"},
        {"four.pal", JascLines(255) + "1 2 3 4\n", "line 259: not an entry"},
        {"junk.pal", junk, "line 1: not a JASC-PAL file"},
        {"short.act", std::string(767, 'a'), "it ends at byte 767"},
        {"long.act", std::string(800, 'a'), "byte 768: the file goes on"},
        {"count.act", act772, "bytes 768-769: the table holds 16 colours"},
        {"rgb.png", Text(PngBytes(1, 1, 8, PNG_COLOR_TYPE_RGB, {{1, 2, 3}})), "not an indexed PNG"},
        {"junk.png", "\x89PNG\r\n\x1a\n" + junk, "not a readable PNG file"},
        {"junk.bin", junk, "not a palette file that is read here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string input = dir.Write(c.name, BytesOf(c.bytes));
        const RunResult run = RunTilconv({"-q", "-f", "spl", input, "-o", dir.Path("out")});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir.Path("out")));
    }
}

// An indexed PNG of fewer entries is refused; one of 256 gives its palette.
TEST(PaletteFormats, AnIndexedPngGivesItsPalette) {
    TempDir dir;
    const Palette palette = DistinctPalette();
    const std::string swatch = dir.Write("game.spl", SplBytes(palette, false));
    ASSERT_EQ(RunTilconv({"-q", "-f", "swatch", swatch, "-O", dir.Path("p.png")}).status, 0);
    // The same picture, renamed: told by its signature, not its name.
    fs::rename(dir.Path("p.png"), dir.Path("p.data"));
    const RunResult run =
        RunTilconv({"-q", "-f", "spl", dir.Path("p.data"), "-O", dir.Path("p.spl")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir.Path("p.spl")), SplBytes(palette, false));

    const std::vector<png_color> four = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    const std::string few =
        dir.Write("few.png", PngBytes(1, 1, 8, PNG_COLOR_TYPE_PALETTE, {{3}}, four));
    const RunResult refused = RunTilconv({"-q", "-f", "spl", few});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("holds 4 entries; a palette has exactly 256"), std::string::npos)
        << refused.err;
}

// --info --json lists the entries of the palette a file is drawn with.
TEST(PaletteFormats, InfoJsonListsThePalette) {
    TempDir dir;
    const Palette palette = DistinctPalette();
    WritePaletteFile(dir.Path("7.spl"), palette);
    const std::string own = dir.Write(
        "own.til", TilBuilder().type(1).size(2, 1).indices({1, 2}).paletteInside(palette).Bytes());
    const std::string ball = dir.Write(
        "ball.til", TilBuilder().type(3).size(2, 1).paletteNumber(6).row(2, {1, 2}).Bytes());
    const std::string flat16 =
        dir.Write("flat16.til", TilBuilder().type(1).size(3, 1).pixels16({1, 2, 3}).Bytes());
    const RunResult run = RunTilconv({"--info", "--json", own, ball, flat16});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 3u);
    for (int k = 0; k < 2; ++k) {
        const nlohmann::json& entries = objects[k].at("palette");
        ASSERT_EQ(entries.size(), 256u);
        EXPECT_EQ(entries[0], "#00ff03");
        EXPECT_EQ(entries[17], "#11ee7a");
        EXPECT_EQ(entries[255], "#ff00fc");
    }
    EXPECT_TRUE(objects[2].at("palette").is_null());
}

}  // namespace
