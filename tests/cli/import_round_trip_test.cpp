// tilconv -f til against the original: generated files of every kind, exported as PNG or TGA in
// each alignment and imported again, give back the original byte for byte (canonical layout) or a
// file that decodes to the same picture (other layouts); one edited pixel changes that row alone;
// pictures that other programs saved again (as RGB, palette reordered or trimmed, extra chunks)
// come back right.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "cli_harness.h"
#include "import/til_template.h"
#include "support/decode_til.h"
#include "til/decoders.h"
#include "til/palette.h"

using namespace cli_test;
namespace fs = std::filesystem;

// Passed to posix_spawnp as the child's environment, so the spawned programs see the same
// variables as this test process.
extern char** environ;

namespace {

// Runs a program found on the PATH and waits for it; its exit status, or -1.
int RunProgram(const std::vector<std::string>& arguments) {
    // The argument vector points into the caller's strings and ends with a null pointer, as
    // posix_spawnp requires. The const_cast only fits the char* signature, and the strings outlive
    // the child because the caller owns them.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null so the programs' output does not mix with the
    // test output; its standard error is left as it is.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // Without a slash in argv[0], posix_spawnp looks the program up on PATH, as for "convert";
    // kPython is a full path and is run as it stands.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number instead of setting errno; any nonzero value means no
    // child was started.
    if (spawned != 0) return -1;
    int status = 0;
    // A child killed by a signal, or a wait that fails, also gives -1, so a crash can never pass
    // for exit status 0.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Debian's Python, the one python3-pil belongs to.
constexpr char kPython[] = "/usr/bin/python3";

// The letters' palette with two colours twice: entry 9 is entry 1's red and entry 10 is entry
// 0's brown (the colour that uncovered cells show).
Palette DuplicatePalette() {
    // Entries 9 and 10 get the same RGB as entries 1 and 0, so a colour alone does not say which
    // index a pixel had. The canonical round trips still expect the original bytes, so the import
    // has to keep these indices where the picture keeps the colour.
    Palette palette = LetterPalette();
    SetEntry(palette, 9, PaletteColour(palette, 1), 0x11);
    SetEntry(palette, 10, PaletteColour(palette, 0), 0x22);
    return palette;
}

// Shared by the sprites and by the cell arithmetic of the edit test. The flat originals are 7 wide
// too, so cell = y * kWidth + x holds for every original.
constexpr std::uint16_t kWidth = 7;

// Rows of every shape, with the duplicate colours among their pixels.
TilBuilder Sprite(TilBuilder b) {
    // Nine rows, one for each row or anchorRow call below, so the sprite is 9 high.
    return b.size(kWidth, 9)
        .row(4, {1, 2, 9})                    // columns 3..5 in mode 1
        .anchorRow(2, {3, 10})                // anchored near the right edge
        .row(9, {1, 2, 3, 4})                 // starts left of column 0 in mode 1
        .row(1, {5, 6, 7})                    // reaches past the right edge in mode 1
        .row(0, {})                           // empty
        .row(7, {0, 1, 0, 2, 0, 10, 9})       // the whole row, index 0 covered
        .anchorRow(9, {4, 4, 4})              // anchored and clipped on the left
        .row(3, {1, 2, 3, 4, 5, 6, 7, 8, 9})  // longer than the row
        .row(7, {10});                        // one brown pixel at column 0
}

// LetterIndices with three cells changed: cell 3 (row 0, column 3) takes duplicate red 9, cell 10
// (row 1, column 3) takes duplicate brown 10, and cell 34, the last of 7 x 5, takes index 0.
std::vector<std::uint8_t> FlatIndices() {
    std::vector<std::uint8_t> indices = LetterIndices();
    indices[3] = 9;
    indices[10] = 10;
    indices[34] = 0;
    return indices;
}

// One 16-bit value for each of the 35 cells of a 7 x 5 picture. Values step by 1877, and since 34
// × 1877 = 63818 is below 65536, the 35 values stay distinct even where the cast wraps the
// largest.
std::vector<std::uint16_t> Flat16() {
    std::vector<std::uint16_t> pixels;
    pixels.reserve(35);
    for (int i = 0; i < 35; ++i) pixels.push_back(static_cast<std::uint16_t>(i * 1877 + 0x0841));
    return pixels;
}

// One generated .til file, under a name that also names its test cases and output files.
struct Original {
    const char* name;
    TilBuilder builder;
    bool canonical;  // laid out as the encoders lay out: the round trip gives the same bytes
};

// The order counts: ResaveCases picks entries 0, 2, 3 and 4 by position. The last three depart
// from the encoders' layout (a row offset far past the end of the file, records in reverse order,
// gaps of 3 between records), so their round trips are judged by decoding alone.
std::vector<Original> Originals() {
    const Palette palette = DuplicatePalette();
    return {
        {"flat8", TilBuilder().type(1).size(7, 5).indices(FlatIndices()).paletteInside(palette),
         true},
        {"flag80",
         TilBuilder().type(1).size(7, 5).indices(FlatIndices()).paletteInside(palette).flag8(0x80),
         true},
        {"flat16", TilBuilder().type(1).size(7, 5).pixels16(Flat16()), true},
        {"rows_own", Sprite(TilBuilder().type(3).paletteInside(palette)), true},
        {"rows_spl", Sprite(TilBuilder().type(3).paletteNumber(6)), true},
        {"rows_flag2", Sprite(TilBuilder().type(3).paletteNumber(6).flag16(2)), true},
        {"rows_past_end",
         TilBuilder()
             .type(3)
             .size(kWidth, 3)
             .paletteInside(palette)
             .row(4, {1, 2, 3})
             .rowOffset(0x7FFFFFF0)
             .row(1, {3}),
         false},
        {"rows_reversed", Sprite(TilBuilder().type(3).paletteInside(palette)).recordsReversed(),
         false},
        {"rows_gaps", Sprite(TilBuilder().type(3).paletteNumber(6)).gapBetweenRecords(3), false},
    };
}

// A starts-with test on the name. Every type-3 original here is named rows_..., and only those get
// all three alignments and the record-by-record check.
bool IsRows(const Original& o) { return std::string(o.name).rfind("rows", 0) == 0; }

// Writes the original and the palette file its sprites need.
std::string WriteOriginal(const TempDir& dir, const Original& original) {
    // Written for every original, flat ones included, holding the same DuplicatePalette that the
    // other originals carry inside.
    WritePaletteFile(dir.Path("7.spl"), DuplicatePalette());
    return dir.Write(std::string(original.name) + ".til", original.builder.Bytes());
}

// The same picture, index canvas and row placements in all three alignments.
void ExpectSameDecoding(const Bytes& got, const Bytes& want) {
    // Every alignment is tried, so a file whose records sit elsewhere must still show the same
    // canvas and row placements however rows are aligned.
    for (RowAlign mode : {RowAlign::Left, RowAlign::Offset, RowAlign::Right}) {
        SCOPED_TRACE("decoded in mode " + std::string(AlignName(mode)));
        const DecodedTil a = DecodeToPicture(got, mode, DuplicatePalette());
        const DecodedTil b = DecodeToPicture(want, mode, DuplicatePalette());
        // Only the imported file's load is asserted; the other side is the original.
        ASSERT_EQ(a.loaded, 1);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.sub, b.sub);
        EXPECT_EQ(a.imgX, b.imgX);
        EXPECT_EQ(a.imgY, b.imgY);
        EXPECT_EQ(a.palette, b.palette);
        EXPECT_EQ(a.pixels, b.pixels);
        ASSERT_EQ(a.placement.size(), b.placement.size());
        // Placements are compared row by row so that a failure names the row.
        for (std::size_t y = 0; y < a.placement.size(); ++y) {
            EXPECT_EQ(a.placement[y].xStart, b.placement[y].xStart) << "row " << y;
            EXPECT_EQ(a.placement[y].pixelCount, b.placement[y].pixelCount) << "row " << y;
        }
    }
}

// One export-then-import run: which original, the picture format, the -a alignment used by both
// runs, and whether the export gets --transparent.
struct TripCase {
    std::size_t original;
    std::string format;  // png or tga
    std::string align;
    bool transparent;
};
// Gives names such as rows_own_png_left_transparent: only letters, digits and underscores, as
// parameterised test names require.
std::string NameOf(const TripCase& c) {
    return std::string(Originals()[c.original].name) + "_" + c.format + "_" + c.align +
           (c.transparent ? "_transparent" : "");
}

// Flat originals get one case per format, with offset alignment. Each rows original gets three
// alignments, plus a transparent variant in PNG only. With 3 flat and 6 rows originals that is 3 ×
// 2 + 6 × (6 + 3) = 60 cases.
std::vector<TripCase> TripCases() {
    std::vector<TripCase> cases;
    const std::vector<Original> originals = Originals();
    for (std::size_t i = 0; i < originals.size(); ++i) {
        for (const char* format : {"png", "tga"}) {
            if (!IsRows(originals[i])) {
                cases.push_back({i, format, "offset", false});
                continue;
            }
            for (const char* align : {"left", "offset", "right"}) {
                cases.push_back({i, format, align, false});
                if (std::string(format) == "png") cases.push_back({i, format, align, true});
            }
        }
    }
    return cases;
}

class RoundTrip : public ::testing::TestWithParam<TripCase> {};

// The picture is exported and imported with the same -a, and the original serves as the --like
// template.
TEST_P(RoundTrip, ExportThenImportGivesTheOriginalBack) {
    const TripCase& c = GetParam();
    const Original original = Originals()[c.original];
    TempDir dir;
    const std::string til = WriteOriginal(dir, original);
    std::vector<std::string> exportArgs = {"-q",    "-f", c.format,     "-a",
                                           c.align, "-o", dir.Path("x")};
    if (c.transparent) exportArgs.push_back("--transparent");
    exportArgs.push_back(til);
    const RunResult exported = RunTilconv(exportArgs);
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The export names the picture after the .til file's stem, inside the -o folder.
    const std::string picture = dir.Path("x/" + std::string(original.name) + "." + c.format);
    const RunResult imported = RunTilconv(
        {"-q", "-f", "til", "--like", til, "-a", c.align, "-o", dir.Path("back"), picture});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // With -q a successful import prints nothing on standard output.
    EXPECT_EQ(imported.out, "");
    // The import names its output after the picture, whose stem is the original's name.
    const Bytes back = ReadFileBytes(dir.Path("back/" + std::string(original.name) + ".til"));
    // Canonical originals must come back byte for byte. The others need only decode to the same
    // picture, because their layout is not the one the encoders write.
    if (original.canonical) {
        EXPECT_EQ(back, ReadFileBytes(til));
    } else {
        ExpectSameDecoding(back, ReadFileBytes(til));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RoundTrip, ::testing::ValuesIn(TripCases()),
                         [](const auto& info) { return NameOf(info.param); });

// One pixel of the exported picture is given another colour by ImageMagick; only its row changes.
struct EditCase {
    std::size_t original;
    std::string format;
};

class EditOnePixel : public ::testing::TestWithParam<EditCase> {};

// Neither the export nor the import passes -a, and both decodes below use RowAlign::Offset.
TEST_P(EditOnePixel, OnlyThatRowChanges) {
    const Original original = Originals()[GetParam().original];
    const std::string format = GetParam().format;
    TempDir dir;
    const std::string til = WriteOriginal(dir, original);
    ASSERT_EQ(RunTilconv({"-q", "-f", format, "-o", dir.Path("x"), til}).status, 0);
    const Bytes before = ReadFileBytes(til);
    const DecodedTil shown = DecodeToPicture(before, RowAlign::Offset, DuplicatePalette());
    ASSERT_EQ(shown.loaded, 1);

    // A covered cell of row 5 (row 0 of a short sprite, row 2 of a flat picture), given green or
    // blue.
    const int y = !IsRows(original) ? 2 : shown.imgY > 5 ? 5 : 0;
    const int x = 3;
    // Type 1 with sub 0 is the 16-bit picture (flat16), whose cells are two bytes each instead of
    // one palette index.
    const bool flat16 = shown.type == 1 && shown.sub == 0;
    // For y = 5 and x = 3 this is cell 38 of the 7-wide canvas.
    const std::size_t cell = static_cast<std::size_t>(y) * kWidth + x;
    Rgb colour;
    std::uint16_t newValue = 0;
    int newIndex = 0;
    if (flat16) {
        // Colour16 takes the low byte first, so the colour drawn is the one the stored value
        // 0x07E0 shows, and the import must map it back to exactly that value.
        newValue = 0x07E0;  // green
        colour = Colour16(0xE0, 0x07);
    } else {
        // The new index is whichever of 2 and 3 the cell does not hold, so the pixel really
        // changes. Neither is one of the duplicated entries 0, 1, 9 or 10. For Sprite's row 5 the
        // cell holds 2, so the new index is 3.
        newIndex = shown.pixels[cell] == 3 ? 2 : 3;
        colour = PaletteColour(DuplicatePalette(), static_cast<std::uint8_t>(newIndex));
    }
    const std::string picture = dir.Path("x/" + std::string(original.name) + "." + format);
    const std::string edited = dir.Path("edited." + format);
    // ImageMagick's rgb(r,g,b) colour syntax, with decimal channels.
    const std::string fill = "rgb(" + std::to_string(colour.r) + "," + std::to_string(colour.g) +
                             "," + std::to_string(colour.b) + ")";
    // -draw "point x,y" paints the single pixel at column x, row y in the fill colour; a spawn
    // failure or a nonzero exit stops the test here.
    ASSERT_EQ(RunProgram({"convert", picture, "-fill", fill, "-draw",
                          "point " + std::to_string(x) + "," + std::to_string(y), edited}),
              0);
    const RunResult imported =
        RunTilconv({"-q", "-f", "til", "--like", til, "-o", dir.Path("back"), edited});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The import names its output after the edited picture, edited.til.
    const Bytes after = ReadFileBytes(dir.Path("back/edited.til"));
    const DecodedTil now = DecodeToPicture(after, RowAlign::Offset, DuplicatePalette());
    ASSERT_EQ(now.loaded, 1);
    // The expectation is the original's decoded canvas with one cell changed. 16-bit cells are two
    // bytes, low byte first, at 2 * cell.
    Bytes expected = shown.pixels;
    if (flat16) {
        expected[2 * cell] = static_cast<std::uint8_t>(newValue & 0xFF);
        expected[2 * cell + 1] = static_cast<std::uint8_t>(newValue >> 8);
    } else {
        expected[cell] = static_cast<std::uint8_t>(newIndex);
    }
    EXPECT_EQ(now.pixels, expected);
    // Flat pictures have no row records to compare.
    if (!IsRows(original)) return;
    // Every other row keeps its record byte for byte.
    std::FILE* a = fmemopen(const_cast<std::uint8_t*>(before.data()), before.size(), "rb");
    std::FILE* b = fmemopen(const_cast<std::uint8_t*>(after.data()), after.size(), "rb");
    const TemplateRead was =
        ReadTilTemplate(a, static_cast<std::int64_t>(before.size()), RowAlign::Offset);
    const TemplateRead is =
        ReadTilTemplate(b, static_cast<std::int64_t>(after.size()), RowAlign::Offset);
    std::fclose(a);
    std::fclose(b);
    ASSERT_TRUE(was.ok() && is.ok());
    // Every row but the edited one must keep its start, stored count and record indices: the
    // import keeps the original's records for rows whose pixels did not change.
    for (std::size_t row = 0; row < was->rows.size(); ++row) {
        if (static_cast<int>(row) == y) continue;
        EXPECT_EQ(is->rows[row].startFromRight, was->rows[row].startFromRight) << row;
        EXPECT_EQ(is->rows[row].storedCount, was->rows[row].storedCount) << row;
        EXPECT_EQ(is->Record(row).indices, was->Record(row).indices) << row;
    }
}

// Every original in both formats: 9 × 2 = 18 cases.
std::vector<EditCase> EditCases() {
    std::vector<EditCase> cases;
    const std::vector<Original> originals = Originals();
    for (std::size_t i = 0; i < originals.size(); ++i) {
        for (const char* format : {"png", "tga"}) cases.push_back({i, format});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EditOnePixel, ::testing::ValuesIn(EditCases()),
                         [](const auto& info) {
                             return std::string(Originals()[info.param.original].name) + "_" +
                                    info.param.format;
                         });

// The exported PNG saved again by another program, then imported against the original.
struct Resave {
    const char* name;
    std::vector<std::string> command;  // IN and OUT stand for the two files
    const char* extension;
};

std::vector<Resave> Resaves() {
    // Shared Python prelude: it opens the picture named by the first argument, and each command
    // appends one save into the second.
    const std::string pil =
        "from PIL import Image\nimport sys\nfrom PIL.PngImagePlugin import PngInfo\n"
        "im = Image.open(sys.argv[1])\n";
    // pillow_reordered reverses the palette only when Pillow read the picture as an indexed image
    // (mode P). magick_rgb writes PNG24, 24-bit RGB without a palette. The two TGA saves convert
    // to RGB first.
    return {
        {"pillow_rgb",
         {kPython, "-c", pil + "im.convert('RGB').save(sys.argv[2])", "IN", "OUT"},
         "png"},
        {"pillow_rgba",
         {kPython, "-c", pil + "im.convert('RGBA').save(sys.argv[2])", "IN", "OUT"},
         "png"},
        {"pillow_reordered",
         {kPython, "-c",
          pil + "if im.mode == 'P': im = im.remap_palette(list(range(255, -1, -1)))\n"
                "im.save(sys.argv[2])",
          "IN", "OUT"},
         "png"},
        {"pillow_trimmed",
         {kPython, "-c", pil + "im.save(sys.argv[2], optimize=True)", "IN", "OUT"},
         "png"},
        {"pillow_text",
         {kPython, "-c",
          pil + "info = PngInfo()\ninfo.add_text('Comment', 'edited')\n"
                "im.save(sys.argv[2], pnginfo=info)",
          "IN", "OUT"},
         "png"},
        {"magick_rgb", {"convert", "IN", "PNG24:OUT"}, "png"},
        {"magick_default", {"convert", "IN", "OUT"}, "png"},
        {"magick_gamma_text",
         {"convert", "IN", "-set", "gamma", "0.4545", "-set", "comment", "edited", "OUT"},
         "png"},
        {"pillow_tga_rle",
         {kPython, "-c", pil + "im.convert('RGB').save(sys.argv[2], compression='tga_rle')", "IN",
          "OUT"},
         "tga"},
        {"pillow_tga",
         {kPython, "-c", pil + "im.convert('RGB').save(sys.argv[2])", "IN", "OUT"},
         "tga"},
    };
}

struct ResaveCase {
    std::size_t original;
    std::size_t resave;
};

class ResavedByOthers : public ::testing::TestWithParam<ResaveCase> {};

// Each resave starts from the PNG that an export without -a makes. The output is named after the
// original, so the import writes back/NAME.til.
TEST_P(ResavedByOthers, ComeBackAsTheOriginal) {
    const Original original = Originals()[GetParam().original];
    const Resave resave = Resaves()[GetParam().resave];
    TempDir dir;
    const std::string til = WriteOriginal(dir, original);
    ASSERT_EQ(RunTilconv({"-q", "-f", "png", "-o", dir.Path("x"), til}).status, 0);
    const std::string out = dir.Path(std::string(original.name) + "." + resave.extension);
    std::vector<std::string> command = resave.command;
    // The three tests run in order on the same string. PNG24:OUT is rewritten whole, keeping
    // ImageMagick's format prefix before the path, and a part once replaced no longer equals any
    // placeholder.
    for (std::string& part : command) {
        if (part == "IN") part = dir.Path("x/" + std::string(original.name) + ".png");
        if (part == "PNG24:OUT") part = "PNG24:" + out;
        if (part == "OUT") part = out;
    }
    ASSERT_EQ(RunProgram(command), 0) << resave.name;
    const RunResult imported =
        RunTilconv({"-q", "-f", "til", "--like", til, "-o", dir.Path("back"), out});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Every resave case expects the original's exact bytes, so only canonical originals are
    // picked.
    EXPECT_EQ(ReadFileBytes(dir.Path("back/" + std::string(original.name) + ".til")),
              ReadFileBytes(til));
}

// Originals 0, 2, 3 and 4 (flat8, flat16, rows_own, rows_spl), all canonical, for each of the 10
// programs: 40 cases.
std::vector<ResaveCase> ResaveCases() {
    std::vector<ResaveCase> cases;
    for (std::size_t resave = 0; resave < Resaves().size(); ++resave) {
        for (std::size_t original : {0, 2, 3, 4}) cases.push_back({original, resave});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, ResavedByOthers, ::testing::ValuesIn(ResaveCases()),
                         [](const auto& info) {
                             return std::string(Resaves()[info.param.resave].name) + "_" +
                                    Originals()[info.param.original].name;
                         });

// What tilconv writes, it reads: every picture file it makes of a .til file of each kind, at the
// smallest sizes (no columns, no rows, one pixel), is taken back by the import and gives the
// original. (A PNG has no empty picture: tilconv refuses to write one.)
TEST(WhatWeWriteWeRead, EveryKindAtTheSmallestSizes) {
    const Palette palette = DistinctPalette();
    struct Size {
        std::uint16_t width, height;
    };
    // Zero columns, zero rows and a single pixel; the first two have no cells at all.
    const Size sizes[] = {{0, 5}, {5, 0}, {1, 1}};
    for (const Size size : sizes) {
        // 0 for both empty sizes, which decides below whether a PNG can be written at all.
        const std::size_t cells = std::size_t{size.width} * size.height;
        std::vector<std::pair<const char*, TilBuilder>> kinds;
        kinds.emplace_back("paletted", TilBuilder()
                                           .type(1)
                                           .size(size.width, size.height)
                                           .paletteInside(palette)
                                           .indices(std::vector<std::uint8_t>(cells, 9)));
        kinds.emplace_back("rgb565", TilBuilder()
                                         .type(1)
                                         .size(size.width, size.height)
                                         .flag8(0)
                                         .pixels16(std::vector<std::uint16_t>(cells, 0x1234)));
        TilBuilder own;
        own.type(3).size(size.width, size.height).paletteInside(palette);
        TilBuilder spl;
        spl.type(3).size(size.width, size.height).paletteNumber(6);
        // Each sprite row spans the whole width with index 7. With width 0 the rows are empty, and
        // with height 0 there are none.
        for (std::uint16_t y = 0; y < size.height; ++y) {
            own.row(size.width, std::vector<std::uint8_t>(size.width, 7));
            spl.row(size.width, std::vector<std::uint8_t>(size.width, 7));
        }
        kinds.emplace_back("sprite", own);
        kinds.emplace_back("sprite-spl", spl);
        for (const auto& [kind, builder] : kinds) {
            for (const char* format : {"tga", "png"}) {
                SCOPED_TRACE(std::string(kind) + " " + std::to_string(size.width) + " x " +
                             std::to_string(size.height) + " as " + format);
                TempDir dir;
                const Bytes original = builder.Bytes();
                const std::string til = dir.Write("pic.til", original);
                ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), palette));
                const RunResult exported = RunTilconv({"-f", format, "-o", dir.Path("x"), til});
                const std::string picture = dir.Path(std::string("x/pic.") + format);
                // A PNG of zero cells must be refused and no file left behind. TGA has no such
                // limit here and goes through the full round trip.
                if (std::string(format) == "png" && cells == 0) {
                    EXPECT_NE(exported.status, 0);
                    EXPECT_FALSE(fs::exists(picture));
                    continue;
                }
                ASSERT_EQ(exported.status, 0) << exported.err;
                const RunResult imported =
                    RunTilconv({"-f", "til", "--like", til, "-o", dir.Path("back"), picture});
                ASSERT_EQ(imported.status, 0) << imported.err;
                // Every kind and size, the empty ones in TGA included, must come back byte for
                // byte.
                EXPECT_EQ(ReadFileBytes(dir.Path("back/pic.til")), original);
            }
        }
    }
}

}  // namespace
