// A picture imported in another alignment or orientation than it was exported in: tilconv's PNGs
// record their alignment (and the name of their .til file), which -f til takes when -a is not
// given; a picture that shows its original only under another alignment, or upside down (a TGA
// file whose header says bottom-up but which holds its top row first, as ImageMagick 6 writes
// them), is refused with how to import it, instead of coming back skewed or flipped.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "cli_harness.h"
#include "support/png_bytes.h"
#include "support/temp_dir.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// A 7 x 5 sprite whose rows land elsewhere in each alignment (see
// RowRecordsArePlacedByTheAlignment).
Bytes Sprite() {
    return TilBuilder()
        .type(3)
        .size(7, 5)
        .paletteInside(LetterPalette())
        .row(4, {1, 2, 3})
        .row(2, {3, 3})
        .row(9, {1, 2, 3, 1})
        .row(4, {1, 2, 3, 1, 2, 3, 1})
        .row(0, {})
        .Bytes();
}

const char* const kAlignments[] = {"left", "offset", "right"};

bool Contains(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(ImportAlignment, EveryAlignmentExportedAndImportedWithAndWithoutA) {
    TempDir dir;
    const std::string til = dir.Write("gem.til", Sprite());
    for (const char* exported : kAlignments) {
        for (bool transparent : {false, true}) {
            SCOPED_TRACE(std::string("exported with -a ") + exported +
                         (transparent ? " --transparent" : ""));
            const std::string pngDir =
                dir.Path(std::string("png-") + exported + (transparent ? "-t" : ""));
            std::vector<std::string> exportArgs = {"-f", "png", "-a", exported, "-o", pngDir, til};
            if (transparent) exportArgs.insert(exportArgs.begin(), "--transparent");
            ASSERT_EQ(RunTilconv(exportArgs).status, 0);
            const std::string png = pngDir + "/gem.png";
            const Bytes pngBytes = ReadFileBytes(png);
            EXPECT_TRUE(Contains(pngBytes, std::string("Quorvex alignment") + '\0' + exported));
            EXPECT_TRUE(Contains(pngBytes, std::string("Quorvex original") + '\0' + "gem.til"));

            for (const char* imported : {"", "left", "offset", "right"}) {
                SCOPED_TRACE(std::string("imported with -a ") + imported);
                const std::string out = dir.Path("til");
                fs::remove_all(out);
                std::vector<std::string> args = {"-f", "til", "--like", til, "-o", out, png};
                if (*imported != '\0') args.insert(args.begin(), {"-a", imported});
                const RunResult run = RunTilconv(args);
                if (*imported == '\0' || std::string(imported) == exported) {
                    ASSERT_EQ(run.status, 0) << run.err;
                    EXPECT_EQ(run.err, "");
                    EXPECT_EQ(ReadFileBytes(out + "/gem.til"), Sprite());
                } else {
                    EXPECT_EQ(run.status, 1);
                    EXPECT_EQ(run.err, "tilconv: " + png + ": exported with -a " + exported +
                                           "; import with -a " + exported + "\n");
                    EXPECT_FALSE(fs::exists(out + "/gem.til"));
                }
            }
        }
    }
}

// A 24-bit TGA file of tilconv's (top row first, top-left origin), its descriptor changed.
Bytes WithDescriptor(Bytes tga, std::uint8_t descriptor) {
    tga[17] = descriptor;
    return tga;
}

// The same picture stored bottom row first, as its header then says.
Bytes StoredBottomUp(const Bytes& tga, std::uint32_t width, std::uint32_t height) {
    Bytes flipped(tga.begin(), tga.begin() + 18);
    flipped[17] = 0x00;
    for (std::uint32_t y = height; y-- > 0;) {
        const auto row = tga.begin() + 18 + std::ptrdiff_t{3} * width * y;
        flipped.insert(flipped.end(), row, row + std::ptrdiff_t{3} * width);
    }
    return flipped;
}

// A PNG with no record of its export: the TGA's pixels written again by the tests' own writer.
Bytes PlainPng(const Bytes& tga, std::uint32_t width, std::uint32_t height) {
    std::vector<Bytes> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = 18 + 3 * (std::size_t{width} * y + x);
            row.insert(row.end(), {tga[at + 2], tga[at + 1], tga[at]});
        }
        rows.push_back(row);
    }
    return PngBytes(width, height, 8, PNG_COLOR_TYPE_RGB, rows);
}

TEST(ImportAlignment, PicturesWithoutARecordAndFlippedTgaFiles) {
    const std::string upsideDownTga =
        ": the picture matches its original only upside down: its TGA header says the bottom "
        "row is stored first, but the top row is (as ImageMagick 6 writes TGA files); save it as "
        "PNG (ImageMagick reads its own TGA files the right way up: convert IN.tga OUT.png) and "
        "import that\n";
    struct Case {
        const char* what;
        Bytes (*original)();
        const char* exportAlign;  // the viewer's picture (tilconv's TGA) in this alignment
        int form;                 // 0: the TGA as written, 1: flipped header, 2: bottom-up, 3: PNG
        const char* importAlign;  // "" for none
        std::string error;        // after "tilconv: <picture>"; empty: imported byte for byte
    };
    const Case cases[] = {
        {"sprite TGA", Sprite, "offset", 0, "", ""},
        {"sprite TGA stored bottom-up", Sprite, "offset", 2, "", ""},
        {"sprite TGA, header says bottom-up, top row first", Sprite, "offset", 1, "",
         upsideDownTga},
        {"sprite TGA exported left", Sprite, "left", 0, "",
         ": the picture matches its original only with -a left; import with -a left\n"},
        {"sprite TGA exported left, with -a left", Sprite, "left", 0, "left", ""},
        {"sprite TGA exported right and flipped", Sprite, "right", 1, "",
         ": the picture matches its original only upside down and with -a right: its TGA "
         "header says the bottom row is stored first, but the top row is (as ImageMagick 6 "
         "writes TGA files); save it as PNG (ImageMagick reads its own TGA files the right way "
         "up: convert IN.tga OUT.png) and import that\n"},
        {"sprite PNG without a record, exported left", Sprite, "left", 3, "",
         ": the picture matches its original only with -a left; import with -a left\n"},
        {"sprite PNG without a record, with -a left", Sprite, "left", 3, "left", ""},
        {"letters TGA", LettersTil, "offset", 0, "", ""},
        {"letters TGA, header says bottom-up, top row first", LettersTil, "offset", 1, "",
         upsideDownTga},
        {"letters TGA stored bottom-up", LettersTil, "offset", 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string til = dir.Write("pic.til", c.original());
        ASSERT_EQ(RunTilconv({"-a", c.exportAlign, "-o", dir.Path("tga"), til}).status, 0);
        const Bytes tga = ReadFileBytes(dir.Path("tga/pic.tga"));
        ASSERT_EQ(tga[17], 0x20);  // top-left origin, top row first
        Bytes picture = tga;
        std::string name = "pic.tga";
        if (c.form == 1) picture = WithDescriptor(tga, 0x00);
        if (c.form == 2) picture = StoredBottomUp(tga, 7, 5);
        if (c.form == 3) {
            picture = PlainPng(tga, 7, 5);
            name = "pic.png";
        }
        const std::string input = dir.Write(name, picture);
        std::vector<std::string> args = {"-f", "til", "--like", til, "-o", dir.Path("out"), input};
        if (*c.importAlign != '\0') args.insert(args.begin(), {"-a", c.importAlign});
        const RunResult run = RunTilconv(args);
        if (c.error.empty()) {
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadFileBytes(dir.Path("out/pic.til")), c.original());
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "tilconv: " + input + c.error);
            EXPECT_FALSE(fs::exists(dir.Path("out/pic.til")));
        }
    }
}

// Runs a command line through the shell; its exit status.
int Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ImageMagick, the converter modders use, as the consumer and producer of these files: it reads
// the record of tilconv's PNG as the PNG's text properties; its TGA of that PNG is imported right,
// or (when it claims a bottom-up file but stores the top row first, as ImageMagick 6 does) refused
// with the upside-down message; and the PNG it makes of its own TGA imports byte for byte.
TEST(ImportAlignment, ImageMagicksFiles) {
    TempDir dir;
    const std::string til = dir.Write("gem.til", Sprite());
    ASSERT_EQ(RunTilconv({"-f", "png", "-a", "left", "-o", dir.path(), til}).status, 0);
    const std::string png = dir.Path("gem.png");
    const std::string properties = dir.Path("properties.txt");
    ASSERT_EQ(Shell("convert " + png +
                    " -format '%[Quorvex alignment]|%[Quorvex original]' info:" + properties),
              0);
    const Bytes said = ReadFileBytes(properties);
    EXPECT_EQ(std::string(said.begin(), said.end()), "left|gem.til");

    const std::string tga = dir.Path("magick.tga");
    ASSERT_EQ(Shell("convert " + png + " -type TrueColor " + tga), 0);
    ASSERT_EQ(RunTilconv({"-a", "left", "-o", dir.Path("ours"), til}).status, 0);
    const Bytes magick = ReadFileBytes(tga);
    const Bytes ours = ReadFileBytes(dir.Path("ours/gem.tga"));
    ASSERT_GE(magick.size(), 18u + 7 * 3);
    const bool claimsBottomUp = (magick[17] & 0x20) == 0;
    const std::size_t start = 18 + magick[0];  // after the image ID
    const bool topRowFirst =
        magick[16] == 24 && magick[2] == 2 &&
        std::equal(ours.begin() + 18, ours.begin() + 18 + 7 * 3, magick.begin() + start);
    const RunResult run =
        RunTilconv({"-a", "left", "-f", "til", "--like", til, "-o", dir.Path("out"), tga});
    if (claimsBottomUp && topRowFirst) {
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("only upside down: its TGA header says the bottom row is stored "
                               "first, but the top row is"),
                  std::string::npos)
            << run.err;
    } else {
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFileBytes(dir.Path("out/magick.til")), Sprite());
    }
    // The way out the message gives.
    const std::string again = dir.Path("again.png");
    ASSERT_EQ(Shell("convert " + tga + " " + again), 0);
    const RunResult fixed =
        RunTilconv({"-a", "left", "-f", "til", "--like", til, "-o", dir.Path("fixed"), again});
    ASSERT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_EQ(ReadFileBytes(dir.Path("fixed/again.til")), Sprite());
}

// An edit changes every placement alike: a picture with a changed pixel is imported in the
// alignment it records, not refused.
TEST(ImportAlignment, AnEditedPictureIsImportedInItsOwnAlignment) {
    TempDir dir;
    const std::string til = dir.Write("gem.til", Sprite());
    ASSERT_EQ(RunTilconv({"-a", "left", "-o", dir.Path("tga"), til}).status, 0);
    Bytes tga = ReadFileBytes(dir.Path("tga/gem.tga"));
    // Cell (0, 3) shows entry 1 (red) in -a left; it becomes blue (entry 2).
    const Rgb blue = PaletteColour(LetterPalette(), 2);
    const std::size_t at = 18 + 3 * (7 * 3 + 0);
    tga[at] = blue.b;
    tga[at + 1] = blue.g;
    tga[at + 2] = blue.r;
    const std::string input = dir.Write("gem.tga", tga);
    const RunResult run =
        RunTilconv({"-a", "left", "-f", "til", "--like", til, "-o", dir.Path("out"), input});
    ASSERT_EQ(run.status, 0) << run.err;
    const RunResult back =
        RunTilconv({"-a", "left", "-o", dir.Path("back"), dir.Path("out/gem.til")});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(ReadFileBytes(dir.Path("back/gem.tga")), tga);
}

// An edited sprite exported with -a X and imported back with -a X: a row recoloured keeps its
// record's place (its distance from the right edge) in every alignment; a row lengthened or
// shortened is placed as the alignment says. For both kinds of sprite.
TEST(ImportAlignment, AnEditedRowKeepsItsPlaceUnlessItsLengthChanged) {
    const Palette palette = DistinctPalette();
    // An 8-wide sprite whose first row ({1, 2, 3}, six columns from the right edge) lands at
    // column 2, 0 or 5 in the offset, left and right alignments.
    auto sprite = [&](bool ownPalette, std::uint16_t startFromRight,
                      const std::vector<std::uint8_t>& first) {
        TilBuilder builder;
        builder.type(3).size(8, 3);
        if (ownPalette) {
            builder.paletteInside(palette);
        } else {
            builder.paletteNumber(6);
        }
        return builder.row(startFromRight, first).row(7, {4, 5}).row(8, {2, 3}).Bytes();
    };
    struct Case {
        const char* alignment;
        const char* edit;
        std::vector<int> row;  // the picture's first row: an index, or -1 for a transparent cell
        std::uint16_t startFromRight;
        std::vector<std::uint8_t> indices;  // the record written for it
    };
    const Case cases[] = {
        {"left", "recoloured", {3, 3, 1, -1, -1, -1, -1, -1}, 6, {3, 3, 1}},
        {"left", "lengthened", {1, 2, 3, 4, -1, -1, -1, -1}, 8, {1, 2, 3, 4}},
        {"left", "shortened", {1, 2, -1, -1, -1, -1, -1, -1}, 8, {1, 2}},
        {"offset", "recoloured", {-1, -1, 3, 3, 1, -1, -1, -1}, 6, {3, 3, 1}},
        {"offset", "lengthened", {-1, -1, 1, 2, 3, 4, -1, -1}, 6, {1, 2, 3, 4}},
        {"offset", "shortened", {-1, -1, -1, 2, 3, -1, -1, -1}, 5, {2, 3}},
        {"right", "recoloured", {-1, -1, -1, -1, -1, 3, 3, 1}, 6, {3, 3, 1}},
        {"right", "lengthened", {-1, -1, -1, -1, 1, 2, 3, 4}, 4, {1, 2, 3, 4}},
        {"right", "shortened", {-1, -1, -1, -1, -1, -1, 2, 3}, 2, {2, 3}},
    };
    for (bool ownPalette : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(ownPalette ? "palette inside" : "palette file") + ", -a " +
                         c.alignment + ", " + c.edit);
            TempDir dir;
            const std::string til = dir.Write("gem.til", sprite(ownPalette, 6, {1, 2, 3}));
            ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), palette));
            ASSERT_EQ(RunTilconv({"--transparent", "-f", "png", "-a", c.alignment, "-o",
                                  dir.Path("png"), til})
                          .status,
                      0);
            // The exported PNG keeps the palette's indices, entry 0 transparent: the first row
            // is edited in place.
            const Png exported = ReadPng(dir.Path("png/gem.png"));
            ASSERT_TRUE(exported.ok);
            ASSERT_EQ(exported.colourType, PNG_COLOR_TYPE_PALETTE);
            ASSERT_EQ(exported.bitDepth, 8);
            std::vector<Bytes> rows;
            for (std::uint32_t y = 0; y < 3; ++y) {
                rows.emplace_back(exported.pixels.begin() + 8 * y,
                                  exported.pixels.begin() + 8 * (y + 1));
            }
            for (std::size_t x = 0; x < 8; ++x) {
                rows[0][x] = static_cast<std::uint8_t>(c.row[x] < 0 ? 0 : c.row[x]);
            }
            std::vector<png_color> entries;
            for (const Rgb& e : exported.palette) entries.push_back({e.r, e.g, e.b});
            const std::string edited = dir.Write(
                "gem.png",
                PngBytes(8, 3, 8, PNG_COLOR_TYPE_PALETTE, rows, entries, exported.paletteAlpha));
            const RunResult run = RunTilconv(
                {"-a", c.alignment, "-f", "til", "--like", til, "-o", dir.Path("out"), edited});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadFileBytes(dir.Path("out/gem.til")),
                      sprite(ownPalette, c.startFromRight, c.indices));
        }
    }
}

}  // namespace
