// tilconv end to end: the program is run on files made by the builder, and its output files,
// standard output, standard error and exit status are checked.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "cli_harness.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// Joins the folder with the input's file name whose last extension is replaced, so ("out",
// "flat8.til") gives "out/flat8.tga", and passing ".png" gives "out/flat8.png". Only the name part
// of `name` is kept, so an input's own folders never reach the result.
std::string OutputOf(const std::string& folder, const std::string& name,
                     const std::string& extension = ".tga") {
    return (fs::path(folder) / fs::path(name).replace_extension(extension)).string();
}

// The 7 x 5 letters picture with its palette inside, the valid type 1 input most tests here
// convert. A fresh builder is returned on each call, so a test can add to it without affecting the
// others.
TilBuilder Letters8() {
    return TilBuilder().type(1).size(7, 5).indices(LetterIndices()).paletteInside(LetterPalette());
}

// Pixel (x, y) of a 7-wide TGA file, as its three stored bytes (blue, green, red).
std::string PixelAt(const Bytes& tga, int x, int y) {
    // The pixel data starts after the 18-byte TGA header and runs row by row from the top, 3 bytes
    // a pixel. For example, (3, 2) starts at 18 + 3 * (7 * 2 + 3) = 69.
    return Hex(tga, 18 + 3 * (7 * static_cast<std::size_t>(y) + x), 3);
}

TEST(Tilconv, PaletteIndicesBecomeBlueGreenRedTopRowFirst) {
    TempDir dir;
    const std::string til = dir.Write("knight.til", Letters8().Bytes());
    const RunResult run = RunTilconv({til});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress on a pipe
    EXPECT_EQ(run.out, "");
    const Bytes tga = ReadFileBytes(dir.Path("knight.tga"));
    ASSERT_EQ(tga.size(), 18u + 7 * 5 * 3);
    // Image type 2 (uncompressed true colour), width 07 00 and height 05 00 little endian, 0x18 =
    // 24 bits a pixel, and a last byte of 0x20, which sets the top-left origin the pixel checks
    // below rely on.
    EXPECT_EQ(Hex(tga, 0, 18), "00 00 02 00 00 00 00 18 00 00 00 00 07 00 05 00 18 20");
    EXPECT_EQ(PixelAt(tga, 0, 0), "00 00 FF");  // red, top left
    EXPECT_EQ(PixelAt(tga, 1, 0), "00 00 FF");
    EXPECT_EQ(PixelAt(tga, 2, 0), "FF 00 00");  // blue
    EXPECT_EQ(PixelAt(tga, 0, 1), "00 00 FF");
    EXPECT_EQ(PixelAt(tga, 1, 1), "FF 00 00");
    EXPECT_EQ(PixelAt(tga, 3, 2), "10 40 80");  // entry 0
    EXPECT_EQ(PixelAt(tga, 6, 4), "00 FF 00");  // green, bottom right
}

TEST(Tilconv, SixteenBitPixelsWidenWithTheirLowBitsSet) {
    TempDir dir;
    const std::string til = dir.Write(
        "colours.til", TilBuilder()
                           .type(1)
                           .size(7, 1)
                           .pixels16({0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x1234, 0x8001})
                           .Bytes());
    const RunResult run = RunTilconv({til});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes tga = ReadFileBytes(dir.Path("colours.tga"));
    // Each 5-6-5 field is shifted up and its freed low bits are filled with ones, stored blue,
    // green, red. For example, 0x1234 has red 2, green 17 and blue 20, which become 0x17, 0x47 and
    // 0xA7, stored as "A7 47 17". Likewise 0x0000 becomes 07 03 07, not black.
    EXPECT_EQ(Hex(tga, 18, 21), "07 03 07 FF FF FF 07 03 FF 07 FF 07 FF 03 07 A7 47 17 0F 03 87");
}

// Where the rows of a sprite land in each alignment mode: the digits are palette indices, row
// after row; cells no row reaches are 0.
TEST(Tilconv, RowRecordsArePlacedByTheAlignment) {
    // One alignment mode and the picture it must give, as one string of palette digits per row.
    struct Case {
        const char* align;
        std::vector<std::string> rows;
    };
    // The record made by anchorRow lands at the right end of row 1 in all three modes. The empty
    // last record leaves row 4 all 0 in every mode.
    const Case cases[] = {
        {"left", {"1230000", "0000033", "1231000", "1231231", "0000000"}},
        {"offset", {"0001230", "0000033", "3100000", "0000123", "0000000"}},
        {"right", {"0000123", "0000033", "0001231", "1231231", "0000000"}},
    };
    TempDir dir;
    const std::string til = dir.Write("sprite.til", TilBuilder()
                                                        .type(3)
                                                        .size(7, 5)
                                                        .paletteInside(LetterPalette())
                                                        .row(4, {1, 2, 3})
                                                        .anchorRow(2, {3, 3})
                                                        .row(9, {1, 2, 3, 1})
                                                        .row(3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1})
                                                        .row(0, {})
                                                        .Bytes());
    // Each mode writes into its own folder, so the three outputs, all named sprite.tga, never
    // overwrite each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        const RunResult run = RunTilconv({"-a", c.align, "-o", dir.Path(c.align), til});
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes tga = ReadFileBytes(OutputOf(dir.Path(c.align), "sprite.til"));
        ASSERT_EQ(tga.size(), 18u + 7 * 5 * 3);
        const Palette palette = LetterPalette();
        std::vector<std::string> got;
        // The picture is read back as digits by matching each stored blue, green and red byte
        // against palette entries 0 to 3. A pixel matching none of them stays '?' and fails the
        // comparison.
        for (int y = 0; y < 5; ++y) {
            std::string row;
            for (int x = 0; x < 7; ++x) {
                char digit = '?';
                for (int i = 0; i < 4; ++i) {
                    const Rgb colour = PaletteColour(palette, static_cast<std::uint8_t>(i));
                    const std::size_t at = 18 + 3 * (7 * static_cast<std::size_t>(y) + x);
                    if (tga[at] == colour.b && tga[at + 1] == colour.g && tga[at + 2] == colour.r) {
                        digit = static_cast<char>('0' + i);
                    }
                }
                row += digit;
            }
            got.push_back(row);
        }
        EXPECT_EQ(got, c.rows);
    }
}

TEST(Tilconv, PaletteReplacesTheColoursOfEveryPalettedKindButNotOf16Bit) {
    TempDir dir;
    const std::string flat8 = dir.Write("flat8.til", Letters8().Bytes());
    const std::string rows = dir.Write("rows.til", TilBuilder()
                                                       .type(3)
                                                       .size(7, 1)
                                                       .paletteInside(LetterPalette())
                                                       .row(7, {1, 2, 3, 0, 1, 2, 3})
                                                       .Bytes());
    const std::string flat16 =
        dir.Write("flat16.til", TilBuilder().type(1).size(1, 1).pixels16({0xF800}).Bytes());
    // Every entry is (9, 8, 7) except entry 1, which is (0x11, 0x22, 0x33). The top-left letter
    // pixel uses entry 1, and the others used here fall on the uniform colour.
    Palette chosen = UniformPalette({9, 8, 7});
    SetEntry(chosen, 1, {0x11, 0x22, 0x33});
    ASSERT_TRUE(WritePaletteFile(dir.Path("chosen.spl"), chosen));

    // One run with -p covers an 8-bit picture, a row-record sprite and a 16-bit picture together,
    // so the given palette applies to every input of the batch.
    const RunResult run =
        RunTilconv({"-p", dir.Path("chosen.spl"), "-o", dir.Path("out"), flat8, rows, flat16});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes a = ReadFileBytes(OutputOf(dir.Path("out"), "flat8.til"));
    EXPECT_EQ(PixelAt(a, 0, 0), "33 22 11");
    EXPECT_EQ(PixelAt(a, 6, 4), "07 08 09");
    const Bytes b = ReadFileBytes(OutputOf(dir.Path("out"), "rows.til"));
    EXPECT_EQ(Hex(b, 18, 9), "33 22 11 07 08 09 07 08 09");
    const Bytes c = ReadFileBytes(OutputOf(dir.Path("out"), "flat16.til"));
    // The 16-bit red keeps its widened colour (FF 03 07 stored as BGR), so -p has no effect on it.
    EXPECT_EQ(Hex(c, 18, 3), "07 03 FF");
}

// Per the expected message, palette number 41 in the header names 42.spl, which is looked for in
// the TIL file's own folder (art/42.spl), not in the folder tilconv runs in.
TEST(Tilconv, NumberedPaletteFileIsLookedForBesideTheFile) {
    TempDir dir;
    fs::create_directories(dir.Path("art"));
    const std::string til = dir.Write(
        "art/ship.til", TilBuilder().type(3).size(2, 1).paletteNumber(41).row(2, {1, 2}).Bytes());
    // The palette in the current folder is not the one beside the file.
    Palette wrong = UniformPalette({1, 1, 1});
    ASSERT_TRUE(WritePaletteFile(dir.Path("42.spl"), wrong));

    // Run from `dir` with a relative input, so the message must show the palette path relative to
    // the run as well.
    RunResult run = RunTilconvIn(dir.path(), {"art/ship.til"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tilconv: art/ship.til: cannot open its palette file art/42.spl: "
              "No such file or directory\n");
    // A failing input leaves no output behind, not even a partial one.
    EXPECT_FALSE(fs::exists(dir.Path("art/ship.tga")));

    // With a palette given, no numbered palette file is needed.
    run = RunTilconvIn(dir.path(), {"-p", "42.spl", "art/ship.til"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Hex(ReadFileBytes(dir.Path("art/ship.tga")), 18, 6), "01 01 01 01 01 01");

    Palette right = UniformPalette({0, 0, 0});
    SetEntry(right, 1, {0xAA, 0xBB, 0xCC});
    SetEntry(right, 2, {0x01, 0x02, 0x03});
    ASSERT_TRUE(WritePaletteFile(dir.Path("art/42.spl"), right));
    run = RunTilconvIn(dir.path(), {"art/ship.til"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Index 1 is (AA, BB, CC) and index 2 is (01, 02, 03), stored blue first as CC BB AA and 03 02
    // 01. This shows the numbered file beside the input is now used.
    EXPECT_EQ(Hex(ReadFileBytes(dir.Path("art/ship.tga")), 18, 6), "CC BB AA 03 02 01");
}

TEST(Tilconv, PngCarriesIndicesAndTheWholePaletteOr8BitRgb) {
    TempDir dir;
    const std::string flat8 = dir.Write("flat8.til", Letters8().Bytes());
    // A 7 x 2 sprite naming palette 6, which the file 7.spl written next satisfies. Its records
    // give row 0 as 1 2 3 then zeros, and row 1 as zeros ending in an anchored 3.
    const std::string rows = dir.Write("rows.til", TilBuilder()
                                                       .type(3)
                                                       .size(7, 2)
                                                       .paletteNumber(6)
                                                       .row(7, {1, 2, 3})
                                                       .anchorRow(1, {3})
                                                       .Bytes());
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), LetterPalette()));
    const std::string flat16 =
        dir.Write("flat16.til", TilBuilder()
                                    .type(1)
                                    .size(3, 2)
                                    .pixels16({0xF800, 0x07E0, 0x001F, 0, 0xFFFF, 0x1234})
                                    .Bytes());

    // The same three inputs are converted with their own palettes and again with --palette. Both
    // paletted outputs must carry whichever palette applied to them.
    for (const bool withPalette : {false, true}) {
        SCOPED_TRACE(withPalette ? "with --palette" : "own palettes");
        const std::string out = dir.Path(withPalette ? "p" : "own");
        std::vector<std::string> args = {"-f", "png", "-o", out, flat8, rows, flat16};
        if (withPalette) {
            ASSERT_TRUE(WritePaletteFile(dir.Path("other.spl"), OtherPalette()));
            // --palette is put before the other arguments, so it is read before the inputs it
            // applies to.
            args.insert(args.begin(), {"--palette", dir.Path("other.spl")});
        }
        const RunResult run = RunTilconv(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(FolderEntries(out),
                  (std::set<std::string>{"flat8.png", "rows.png", "flat16.png"}));

        // The PNG palette must hold all 256 entries of the palette used, not only the indices the
        // picture uses.
        std::vector<Rgb> expectedPalette;
        expectedPalette.reserve(256);
        const Palette used = withPalette ? OtherPalette() : LetterPalette();
        for (int i = 0; i < 256; ++i)
            expectedPalette.push_back(PaletteColour(used, static_cast<std::uint8_t>(i)));

        const Png a = ReadPng(OutputOf(out, "flat8.til", ".png"));
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_EQ(a.bitDepth, 8);
        EXPECT_EQ(a.width, 7u);
        EXPECT_EQ(a.height, 5u);
        EXPECT_EQ(a.pixels, LetterIndices());
        EXPECT_EQ(a.palette, expectedPalette);

        const Png b = ReadPng(OutputOf(out, "rows.til", ".png"));
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.colourType, PNG_COLOR_TYPE_PALETTE);
        // The sprite's cells that no record reaches are index 0 in the PNG too: 1 2 3 then four
        // 0s, six 0s then the anchored 3.
        EXPECT_EQ(b.pixels, (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}));
        EXPECT_EQ(b.palette, expectedPalette);

        const Png c = ReadPng(OutputOf(out, "flat16.til", ".png"));
        ASSERT_TRUE(c.ok);
        EXPECT_EQ(c.colourType, PNG_COLOR_TYPE_RGB);
        EXPECT_EQ(c.bitDepth, 8);
        // PNG stores red, green, blue, unlike the TGA's blue first. So 0xF800 gives FF 03 07 here,
        // but 07 03 FF in a TGA.
        EXPECT_EQ(Hex(c.pixels, 0, 18), "FF 03 07 07 FF 07 07 03 FF 07 03 07 FF FF FF 17 47 A7");
    }
}

TEST(Tilconv, EmptyPictureIsAHeaderAsTgaAndFailsAsPng) {
    TempDir dir;
    // A width of 0 with a height of 5 makes a picture with no pixels.
    const std::string til = dir.Write(
        "flat.til", TilBuilder().type(1).size(0, 5).paletteInside(LetterPalette()).Bytes());
    RunResult run = RunTilconv({til});
    EXPECT_EQ(run.status, 0) << run.err;
    // The TGA of a picture with no pixels is the 18-byte header alone, carrying width 00 00 and
    // height 05 00.
    EXPECT_EQ(Hex(ReadFileBytes(dir.Path("flat.tga")), 0, 100),
              "00 00 02 00 00 00 00 18 00 00 00 00 00 00 05 00 18 20");
    run = RunTilconv({"-f", "png", til});
    // PNG refuses a picture with no pixels, with status 1, an "empty picture" message and no file.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + til + ": empty picture\n");
    EXPECT_FALSE(fs::exists(dir.Path("flat.png")));
}

// 65535 x 65535 is about 4.3 billion pixels, over the limit of 2^28 = 268435456. Both the 8-bit
// kind and the row kind must be refused on the header alone.
TEST(Tilconv, HostileHeadersFailWithoutAllocatingThePicture) {
    TempDir dir;
    const std::string flat =
        dir.Write("huge.til", TilBuilder().type(1).size(65535, 65535).flag8(1).Bytes());
    const std::string rows =
        dir.Write("rows.til", TilBuilder().type(3).size(65535, 65535).paletteNumber(6).Bytes());
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), LetterPalette()));
    // With two jobs the two messages still come in input order, flat file first.
    const RunResult run = RunTilconv({"-j", "2", flat, rows});
    EXPECT_EQ(run.status, 1);
    // The viewer's words, then what happened.
    const std::string why =
        ": Can`t creating til surface! (the picture is 65535 x 65535, more "
        "than 2^28 pixels)\n";
    EXPECT_EQ(run.err, "tilconv: " + flat + why + "tilconv: " + rows + why);
    // Nothing but the inputs remains: no output and no temporary file for either of them.
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"huge.til", "rows.til", "7.spl"}));
}

// One file of a batch fails: it is named on one line, the others are still converted, and the
// old output of the failed file stays as it was.
TEST(Tilconv, BatchWithOneFailureConvertsTheRest) {
    TempDir dir;
    const std::string a = dir.Write("a.til", Letters8().Bytes());
    const std::string ship = dir.Write("ship.til", TilBuilder().type(2).size(7, 5).Bytes());
    const std::string b = dir.Write("b.til", Letters8().Bytes());
    const Bytes old = {'o', 'l', 'd'};
    // A stale ship.tga exists before the run, so the test can check that the failed conversion
    // left it untouched.
    WriteFileBytes(dir.Path("ship.tga"), old);

    const RunResult run = RunTilconv({a, ship, b});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + ship + ": unsupported type 2\n");
    EXPECT_EQ(ReadFileBytes(dir.Path("ship.tga")), old);
    // 18 header bytes plus 7 * 5 * 3 = 105 pixel bytes. The files before and after the failure
    // both convert fully.
    EXPECT_EQ(ReadFileBytes(dir.Path("a.tga")).size(), 18u + 105);
    EXPECT_EQ(ReadFileBytes(dir.Path("b.tga")), ReadFileBytes(dir.Path("a.tga")));
    // No temporary file is left behind.
    EXPECT_EQ(FolderEntries(dir.path()),
              (std::set<std::string>{"a.til", "ship.til", "b.til", "a.tga", "ship.tga", "b.tga"}));
}

TEST(Tilconv, FailuresThatLeaveExistingOutputsAlone) {
    TempDir dir;
    const std::string til = dir.Write("x.til", Letters8().Bytes());
    // A folder named like the output makes its creation fail with "Is a directory".
    fs::create_directories(dir.Path("out/x.tga"));  // a folder where the output would go
    fs::create_directories(dir.Path("in.til"));
    ASSERT_EQ(mkfifo(dir.Path("pipe.til").c_str(), 0600), 0);

    // Four different failures in one batch: output blocked, input a folder, input a FIFO (not a
    // regular file), and a missing input. Each is reported in input order, and the FIFO is never
    // opened for reading as a picture.
    const RunResult run = RunTilconv({"-o", dir.Path("out"), til, dir.Path("in.til"),
                                      dir.Path("pipe.til"), dir.Path("missing.til")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + til + ": cannot create " + dir.Path("out/x.tga") +
                           ": Is a directory\n" + "tilconv: " + dir.Path("in.til") +
                           ": is a folder (-r converts the .til files in it)\n" +
                           "tilconv: " + dir.Path("pipe.til") + ": not a regular file\n" +
                           "tilconv: " + dir.Path("missing.til") + ": No such file or directory\n");
    // The folder standing where the output would go is neither replaced nor removed.
    EXPECT_TRUE(fs::is_directory(dir.Path("out/x.tga")));
    EXPECT_EQ(FolderEntries(dir.Path("out")), std::set<std::string>{"x.tga"});
}

TEST(Tilconv, OutputNamesReplaceTheLastExtension) {
    struct Case {
        std::string input;  // relative to the run's folder
        std::vector<std::string> extra;
        std::string output;  // relative to the run's folder
    };
    // Only the last extension of the name is replaced: "two.dots.til" keeps "two.dots". A name
    // without one gets ".tga" appended. A dot in a folder name ("my.folder") is not an extension.
    // A leading dot (".hidden") is kept in full. An uppercase ".TIL" is replaced as well. -o
    // creates missing nested folders. "--" lets "-dash.til" be read as a file.
    const std::vector<Case> cases = {
        {"knight.til", {}, "knight.tga"},
        {"abcd", {}, "abcd.tga"},
        {"two.dots.til", {}, "two.dots.tga"},
        {"my.folder/abcd", {}, "my.folder/abcd.tga"},
        {".hidden", {}, ".hidden.tga"},
        {"sub/knight.TIL", {"-o", "deep/er/out"}, "deep/er/out/knight.tga"},
        {"knight.til", {"-f", "png"}, "knight.png"},
        {"-dash.til", {"--"}, "-dash.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        fs::create_directories(fs::path(dir.Path(c.input)).parent_path());
        dir.Write(c.input, Letters8().Bytes());
        std::vector<std::string> args = c.extra;
        args.push_back(c.input);
        const RunResult run = RunTilconvIn(dir.path(), args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_regular_file(dir.Path(c.output)));
    }
}

TEST(Tilconv, InputsThatClaimTheSameOutputFailAfterTheFirst) {
    TempDir dir;
    fs::create_directories(dir.Path("a"));
    fs::create_directories(dir.Path("b"));
    dir.Write("a/x.til", Letters8().Bytes());
    Palette other = OtherPalette();
    dir.Write(
        "b/x.til",
        TilBuilder().type(1).size(7, 5).indices(LetterIndices()).paletteInside(other).Bytes());
    dir.Write("y.til", Letters8().Bytes());
    dir.Write("y.dat", Letters8().Bytes());
    dir.Write("pic.tga", Letters8().Bytes());  // a .til file that is named like an output
    dir.Write("pic.til", Letters8().Bytes());

    // The first input to claim an output wins. "./a/../a/x.til" is the same file as a/x.til, so it
    // is reported as given twice. y.dat and pic.tga lose their outputs to y.til and pic.til, given
    // earlier, whatever their own extensions are.
    const RunResult run =
        RunTilconvIn(dir.path(), {"-o", "out", "a/x.til", "b/x.til", "./a/../a/x.til", "y.til",
                                  "y.dat", "pic.til", "pic.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tilconv: b/x.til: its output out/x.tga is already the output of a/x.til\n"
              "tilconv: ./a/../a/x.til: given twice (converted as a/x.til)\n"
              "tilconv: y.dat: its output out/y.tga is already the output of y.til\n"
              "tilconv: pic.tga: its output out/pic.tga is already the output of pic.til\n");
    // Exactly one file for each output claimed by a winning input.
    EXPECT_EQ(FolderEntries(dir.Path("out")), (std::set<std::string>{"x.tga", "y.tga", "pic.tga"}));

    // Beside the inputs, pic.til's output is the input pic.tga: it is never overwritten.
    const Bytes before = ReadFileBytes(dir.Path("pic.tga"));
    // Without -o, pic.til's output would be the input pic.tga, and pic.tga's output would be
    // itself. Both are refused, and the file keeps its bytes.
    const RunResult beside = RunTilconvIn(dir.path(), {"pic.til", "pic.tga"});
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(
        beside.err,
        "tilconv: pic.til: its output pic.tga is the input file pic.tga and would overwrite it\n"
        "tilconv: pic.tga: its output pic.tga is the input file pic.tga and would overwrite it\n");
    EXPECT_EQ(ReadFileBytes(dir.Path("pic.tga")), before);
}

TEST(Tilconv, NamesAreShownOnOneLine) {
    TempDir dir;
    const std::string name = "bad\nname\x1b[2J.til";
    dir.Write(name, TilBuilder().type(2).Bytes());
    const RunResult run = RunTilconvIn(dir.path(), {name});
    EXPECT_EQ(run.status, 1);
    // Control characters in names are shown as \x followed by two uppercase hex digits (newline
    // 0A, escape 1B). The message therefore stays on one line and never moves the terminal's
    // cursor.
    EXPECT_EQ(run.err, "tilconv: bad\\x0Aname\\x1B[2J.til: unsupported type 2\n");
}

TEST(Tilconv, ExitStatusesAndUsage) {
    TempDir dir;
    const std::string til = dir.Write("k.til", Letters8().Bytes());
    struct Case {
        std::vector<std::string> args;
        int status;
        // Only the start of standard error is compared, since usage text may follow.
        std::string errStart;  // what standard error begins with
    };
    // Status 2 is for usage errors, including an unreadable -p palette. Status 1 is for a failure
    // while converting, such as an output folder that cannot be made under a file. --help wins
    // over a later unknown option, and bundled short options, attached values and "--name=value"
    // forms are all accepted.
    const std::vector<Case> cases = {
        {{}, 2, "tilconv: no input files\nusage: tilconv "},
        {{"-q"}, 2, "tilconv: no input files\n"},
        {{"-x", til}, 2, "tilconv: unknown option '-x'\nusage: "},
        {{"--frobnicate", til}, 2, "tilconv: unknown option '--frobnicate'\n"},
        {{"-f", "bmp", til},
         2,
         "tilconv: unknown format 'bmp' (tga, png, til, gpl, pal, act, swatch or spl)\n"},
        {{"--format=PNG", til}, 2, "tilconv: unknown format 'PNG'"},
        {{"-a", "middle", til}, 2, "tilconv: unknown alignment 'middle'"},
        {{"-j", "0", til}, 2, "tilconv: the number of jobs must be"},
        {{"-j", "3x", til}, 2, "tilconv: the number of jobs must be"},
        {{"-j", "100000", til}, 2, "tilconv: the number of jobs must be"},
        {{til, "-o"}, 2, "tilconv: option -o needs a value\n"},
        {{til, "--palette"}, 2, "tilconv: option --palette needs a value\n"},
        {{"--quiet=yes", til}, 2, "tilconv: option --quiet takes no value\n"},
        {{"-p", dir.Path("none.spl"), til},
         2,
         "tilconv: cannot open the palette file " + dir.Path("none.spl") +
             ": No such file or directory\nusage: "},
        {{"-p", dir.path(), til},
         2,
         "tilconv: cannot open the palette file " + dir.path() + ": is a folder\n"},
        {{"-o", til + "/out", til},
         1,
         "tilconv: cannot create the output folder " + til + "/out: "},
        {{"-h"}, 0, ""},
        {{"--help", "-x"}, 0, ""},
        {{"--version"}, 0, ""},
        {{"-qj1", "-aright", "--format", "tga", "--output=" + dir.Path("o"), til}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const RunResult run = RunTilconv(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart);
        // Every usage error also prints the usage text after its message.
        if (c.status == 2) {
            EXPECT_NE(run.err.find("\nusage: tilconv"), std::string::npos);
        }
        // Every failure message ends with a newline, so the shell prompt starts on a new line.
        if (c.status != 0) {
            ASSERT_FALSE(run.err.empty());
            EXPECT_EQ(run.err.back(), '\n');
        }
    }
    // Only the last case, which succeeds into "o", creates anything. None of the refused runs
    // leaves a file.
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"k.til", "o"}));

    const RunResult help = RunTilconv({"--help"});
    // The help goes to standard output, begins with the usage line, and mentions the empty picture
    // case and --jobs.
    EXPECT_EQ(help.out.rfind("usage: tilconv [options] FILE...", 0), 0u);
    EXPECT_NE(help.out.find("empty picture"), std::string::npos);
    EXPECT_NE(help.out.find("--jobs"), std::string::npos);
    EXPECT_EQ(RunTilconv({"--version"}).out.rfind("tilconv ", 0), 0u);
}

TEST(Tilconv, InfoReportsWithoutConverting) {
    TempDir dir;
    const std::string til = dir.Write("knight.til", Letters8().Bytes());
    const std::string odd = dir.Write("odd.til", TilBuilder().type(7).size(3, 9).Bytes());
    // The expected size is taken from the file itself, since the builder's output length is not
    // fixed here.
    const std::string size = std::to_string(ReadFileBytes(til).size());
    // --info reports even an unknown type 7, whose 26-byte file is a header alone. Only the
    // missing file fails, turning the status into 1.
    const RunResult run = RunTilconv({"--info", til, odd, dir.Path("gone.til")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.out,
        "Til file: knight.til\nSize: " + size +
            " bytes\n+++++++++++++++++++++++++++++++++++++++++\ntype:1 sub:1\nimgX:7 imgY:5\n\n"
            "+++++++++++++++++++++++++++++++++++++++++\n"
            "Til file: odd.til\nSize: 26 bytes\n+++++++++++++++++++++++++++++++++++++++++\n"
            "type:7 sub:0\nimgX:3 imgY:9\n\n+++++++++++++++++++++++++++++++++++++++++\n");
    EXPECT_EQ(run.err, "tilconv: " + dir.Path("gone.til") + ": No such file or directory\n");
    // --info only reads: no output file appears.
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"knight.til", "odd.til"}));

    // Reports that cannot be written are a failure, not a silent success.
    const RunResult full = RunTilconvWithStdout("/dev/full", {"-i", til});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tilconv: cannot write the reports: No space left on device\n");
}

// The same batch with one worker and with four: the same files, the same bytes, the same
// messages in the same order.
TEST(Tilconv, ResultsDoNotDependOnTheNumberOfJobs) {
    TempDir dir;
    std::vector<Fixture> fixtures = EveryKind();
    std::vector<Fixture> many;
    // Four copies of every kind, each with its own numbered prefix, make a batch big enough for
    // four workers to run at the same time.
    for (int copy = 0; copy < 4; ++copy) {
        for (Fixture f : fixtures) {
            f.name = std::to_string(copy) + "_" + f.name;
            many.push_back(f);
        }
    }
    const std::vector<std::string> inputs = WriteFixtures(many, dir.path());
    RunResult runs[2];
    const char* jobs[] = {"1", "4"};
    // Both formats go into the same folder for each job count. Their error text is appended in the
    // order tga then png, so the two job counts' messages compare as one string.
    for (int r = 0; r < 2; ++r) {
        for (const char* format : {"tga", "png"}) {
            std::vector<std::string> args = {"-j",   jobs[r], "-f",
                                             format, "-o",    dir.Path(std::string("j") + jobs[r])};
            args.insert(args.end(), inputs.begin(), inputs.end());
            const RunResult run = RunTilconv(args);
            runs[r].status = run.status;
            runs[r].err += run.err;
        }
    }
    EXPECT_EQ(runs[0].status, 1);
    EXPECT_EQ(runs[0].status, runs[1].status);
    EXPECT_EQ(runs[0].err, runs[1].err);
    const std::set<std::string> names = FolderEntries(dir.Path("j1"));
    // 2 formats x 4 copies x 9 kinds = 72, less the 4 PNGs of the empty kind, which fail, gives 68
    // files.
    EXPECT_EQ(names.size(), 2u * 4 * 9 - 4);  // nine kinds convert; the empty one fails as PNG
    EXPECT_EQ(FolderEntries(dir.Path("j4")), names);
    for (const std::string& name : names) {
        // The files of the two runs must be equal byte for byte, not only present under the same
        // names.
        EXPECT_EQ(ReadFileBytes(dir.Path("j1/" + name)), ReadFileBytes(dir.Path("j4/" + name)))
            << name;
    }
}

TEST(Tilconv, ProgressLineOnATerminalOnly) {
    TempDir dir;
    const std::string a = dir.Write("a.til", Letters8().Bytes());
    const std::string bad = dir.Write("bad.til", TilBuilder().type(2).Bytes());

    const RunResult shown = RunTilconvOnTerminal({"-j", "1", a, bad});
    EXPECT_EQ(shown.status, 1);
    // Redrawn in place: each drawing starts at the line's start and erases what it leaves.
    EXPECT_NE(shown.err.find("\rtilconv: 0/2 files, " + a), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("\x1b[K"), std::string::npos);
    // The failure is a line of its own, with the progress line erased before it.
    EXPECT_NE(shown.err.find("\r\x1b[Ktilconv: " + bad + ": unsupported type 2\r\n"),
              std::string::npos)
        << shown.err;
    // The line is gone at the end.
    EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\x1b[K");

    // Reports on the same terminal are not torn apart by a progress line.
    const RunResult info = RunTilconvOnTerminal({"-i", a});
    EXPECT_EQ(info.status, 0);
    // Both streams share the terminal, so the report shows up here. It must start at the very
    // beginning, with no progress drawn before or between its lines.
    EXPECT_EQ(info.err.rfind("Til file: a.til\r\n", 0), 0u) << info.err;
    EXPECT_EQ(info.err.find("\x1b[K"), std::string::npos);

    const RunResult quiet = RunTilconvOnTerminal({"-q", a, bad});
    EXPECT_EQ(quiet.status, 1);
    // -q drops the progress line entirely, leaving only the failure's own line.
    EXPECT_EQ(quiet.err, "tilconv: " + bad + ": unsupported type 2\r\n");
}

}  // namespace
