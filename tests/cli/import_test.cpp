// tilconv -f til: the rules of an import as a modder meets them: sizes, strict colours and
// --nearest, alpha and --alpha-threshold, changed rows under -a left, gaps, the original never
// replaced, --like-dir with -r, new pictures of each --kind, 16-bit colours, --dry-run, misuse.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_harness.h"
#include "support/decode_til.h"
#include "support/png_bytes.h"
#include "til/decoders.h"
#include "til/palette.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// A 5 x 3 sprite: row 0 covers columns 1 and 2 (red, blue), row 1 is empty, row 2 is green.
Bytes Sprite() {
    // Built in the encoders' layout, so an unchanged picture of it imports back to exactly these
    // bytes.
    return TilBuilder()
        .type(3)
        .size(5, 3)
        .paletteInside(LetterPalette())
        .row(4, {1, 2})
        .row(0, {})
        .row(5, {3, 3, 3, 3, 3})
        .Bytes();
}

// One RGBA pixel; alpha 0 marks a cell that no row covers.
struct Cell {
    std::uint8_t r, g, b, a;
};

// The sprite as an RGBA picture (uncovered cells transparent), with changes.
std::vector<std::vector<Cell>> SpriteCells() {
    const Palette p = LetterPalette();
    auto c = [&](int i) {
        const Rgb x = PaletteColour(p, static_cast<std::uint8_t>(i));
        return Cell{x.r, x.g, x.b, 255};
    };
    const Cell none{0, 0, 0, 0};
    // Row 1 is all transparent, like Sprite's empty row.
    return {{none, c(1), c(2), none, none},
            {none, none, none, none, none},
            {c(3), c(3), c(3), c(3), c(3)}};
}

// Width comes from the first line, so every line must be as long. Each cell becomes four bytes of
// an 8-bit RGBA PNG.
Bytes RgbaPng(const std::vector<std::vector<Cell>>& cells) {
    std::vector<Bytes> rows;
    for (const auto& line : cells) {
        Bytes row;
        for (const Cell& c : line) row.insert(row.end(), {c.r, c.g, c.b, c.a});
        rows.push_back(row);
    }
    return PngBytes(static_cast<std::uint32_t>(cells[0].size()),
                    static_cast<std::uint32_t>(cells.size()), 8, PNG_COLOR_TYPE_RGB_ALPHA, rows);
}

// One temporary folder holding sprite.til as the --like original. Picture always writes edit.png,
// so a scene holds one picture at a time, and its import lands in out/edit.til.
struct Scene {
    TempDir dir;
    std::string original;
    Scene() { original = dir.Write("sprite.til", Sprite()); }
    std::string Picture(const std::vector<std::vector<Cell>>& cells) const {
        return dir.Write("edit.png", RgbaPng(cells));
    }
    // Extra options go after -o and before the picture path, which always comes last.
    RunResult Import(const std::string& picture, std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"-q",     "-f", "til",          "--like",
                                         original, "-o", dir.Path("out")};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(picture);
        return RunTilconv(args);
    }
    bool Wrote() const { return fs::exists(dir.Path("out/edit.til")); }
    // Decodes the imported file in the given alignment, offset unless told otherwise.
    DecodedTil Result(RowAlign mode = RowAlign::Offset) const {
        return DecodeToPicture(ReadFileBytes(dir.Path("out/edit.til")), mode);
    }
};

// An RGBA picture identical to SpriteCells must reproduce Sprite byte for byte.
TEST(Import, AnUnchangedPictureGivesTheOriginalBack) {
    Scene s;
    const RunResult run = s.Import(s.Picture(SpriteCells()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(s.dir.Path("out/edit.til")), Sprite());
}

// One picture that breaks one import rule, the options that go with it, and the exact message it
// must give.
struct Failure {
    const char* name;
    std::vector<std::vector<Cell>> cells;
    std::vector<std::string> extra;
    const char* message;  // the whole failure line after "tilconv: PICTURE: "
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

std::vector<Failure> Failures() {
    std::vector<Failure> out;
    auto cells = SpriteCells();
    // Dropping the last cell of each line makes the picture 4 x 3 against the 5 x 3 template.
    auto narrow = cells;
    for (auto& line : narrow) line.pop_back();
    out.push_back({"size", narrow, {}, "the picture is 4 x 3 but its template is 5 x 3"});
    auto off = cells;
    // Two cells of one unknown colour and one red that is 5 off in its red channel: 2 colours in 3
    // pixels. Distances are squared sums: 5² = 25 to entry 1, and (128−9)² + (64−9)² + (16−9)² =
    // 14161 + 3025 + 49 = 17235 to entry 0. Positions read (column, row).
    off[2][3] = {9, 9, 9, 255};
    off[2][4] = {9, 9, 9, 255};
    off[0][1] = {250, 0, 0, 255};
    out.push_back({"colours",
                   off,
                   {},
                   "2 colours in 3 pixels are not in the palette: (250, 0, 0) at (1, 0), nearest "
                   "entry 1 (255, 0, 0) at squared distance 25; (9, 9, 9) at (3, 2), nearest "
                   "entry 0 (128, 64, 16) at squared distance 17235 (--nearest maps each to its "
                   "nearest entry)"});
    auto partial = cells;
    // Alpha 128 in the empty row 1 is neither 0 nor 255, so without --alpha-threshold the import
    // refuses it.
    partial[1][2] = {255, 0, 0, 128};
    out.push_back({"partial_alpha",
                   partial,
                   {},
                   "1 pixel is partly transparent (alpha 1 to 254), the first at (2, 1) with "
                   "alpha 128; --alpha-threshold N says which count as covered"});
    // One colour in several pixels: the verb agrees with the colours.
    auto oneColour = cells;
    oneColour[2][3] = {9, 9, 9, 255};
    oneColour[2][4] = {9, 9, 9, 255};
    out.push_back({"one_colour",
                   oneColour,
                   {},
                   "1 colour in 2 pixels is not in the palette: (9, 9, 9) at (3, 2), nearest "
                   "entry 0 (128, 64, 16) at squared distance 17235 (--nearest maps each to its "
                   "nearest entry)"});
    auto moved = cells;
    // Row 0 becomes red, blue, green from column 1. It has changed and does not start at column 0,
    // which -a left requires of every changed row.
    moved[0][3] = cells[2][0];  // row 0 grows to column 3, still starting at column 1
    out.push_back({"left_start",
                   moved,
                   {"-a", "left"},
                   "row 0 starts at column 1, but with -a left every changed row starts at "
                   "column 0"});
    return out;
}

class ImportFailures : public ::testing::TestWithParam<Failure> {};

// Each failure exits with status 1, prints exactly one line, and leaves the output folder absent
// or empty.
TEST_P(ImportFailures, SayWhyAndWriteNothing) {
    const Failure& f = GetParam();
    Scene s;
    const std::string picture = s.Picture(f.cells);
    const RunResult run = s.Import(picture, f.extra);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + picture + ": " + f.message + "\n");
    EXPECT_FALSE(s.Wrote());
    EXPECT_TRUE(!fs::exists(s.dir.Path("out")) || fs::is_empty(s.dir.Path("out")));
}

INSTANTIATE_TEST_SUITE_P(Rules, ImportFailures, ::testing::ValuesIn(Failures()),
                         [](const auto& info) { return std::string(info.param.name); });

// The nearly green cell is mapped to a palette colour and the result equals Sprite, so it became
// index 3, the green that cell holds in the original. The count line is printed even under -q.
TEST(Import, NearestMapsAndCounts) {
    Scene s;
    auto cells = SpriteCells();
    cells[2][4] = {1, 254, 1, 255};  // nearly green
    const std::string picture = s.Picture(cells);
    const RunResult run = s.Import(picture, {"--nearest"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, picture + ": 1 pixel moved to the nearest palette colour\n");
    EXPECT_EQ(ReadFileBytes(s.dir.Path("out/edit.til")), Sprite());
}

TEST(Import, AlphaThresholdDecidesPartialCells) {
    // Alpha equal to the threshold counts as covered. At 128 the alpha-128 cell at (3, 0) extends
    // row 0 to 3 pixels (columns 1 to 3); at 129 the row keeps its 2.
    for (int threshold : {128, 129}) {
        Scene s;
        auto cells = SpriteCells();
        cells[0][3] = {0, 0, 255, 128};  // blue, half covered
        const std::string picture = s.Picture(cells);
        const RunResult run = s.Import(picture, {"--alpha-threshold", std::to_string(threshold)});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, picture + ": 1 partly transparent pixel decided by --alpha-threshold\n");
        const DecodedTil got = s.Result();
        EXPECT_EQ(got.placement[0].pixelCount, threshold == 128 ? 3 : 2) << threshold;
    }
}

TEST(Import, GapsBecomeIndexZeroAndAreCounted) {
    Scene s;
    auto cells = SpriteCells();
    // Row 1 covers only columns 0 and 4. The import writes one record from column 0 to 4 and fills
    // columns 1 to 3, the 3 gap cells, with index 0.
    cells[1][0] = cells[0][1];  // row 1: red at 0 and at 4, nothing between
    cells[1][4] = cells[0][1];
    const std::string picture = s.Picture(cells);
    const RunResult run = s.Import(picture);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, picture + ": 3 gap cells between covered ones written as index 0\n");
    const DecodedTil got = s.Result();
    EXPECT_EQ(got.placement[1].xStart, 0);
    EXPECT_EQ(got.placement[1].pixelCount, 5);
    // Cells 5 to 9 of the 5-wide canvas are row 1.
    EXPECT_EQ(Bytes(got.pixels.begin() + 5, got.pixels.begin() + 10), (Bytes{1, 0, 0, 0, 1}));
}

TEST(Import, TransparencyInATypeOnePictureFails) {
    TempDir dir;
    const std::string til = dir.Write(
        "flat.til",
        TilBuilder().type(1).size(2, 1).indices({1, 2}).paletteInside(LetterPalette()).Bytes());
    const Rgb red = PaletteColour(LetterPalette(), 1);
    // A type-1 picture has no uncovered cells, so its one alpha-0 pixel at (1, 0) is an error, not
    // an empty cell.
    const std::string picture = dir.Write(
        "flat.png",
        PngBytes(2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {{red.r, red.g, red.b, 255, 0, 0, 0, 0}}));
    const RunResult run = RunTilconv({"-f", "til", "--like", til, "-o", dir.Path("o"), picture});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + picture +
                           ": 1 pixel is transparent, the first at (1, 0), and a picture of type 1 "
                           "has no transparency\n");
}

TEST(Import, TheOriginalIsNeverReplaced) {
    Scene s;
    const std::string picture = s.dir.Write("sprite.png", RgbaPng(SpriteCells()));
    // Without -o the output goes beside the picture, as sprite.til in the same folder, which is
    // the original. The run fails and the original keeps its bytes.
    const RunResult run = RunTilconv({"-f", "til", "--like", s.original, picture});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + picture + ": the output " + s.dir.Path("sprite.til") +
                           " would replace its original\n");
    EXPECT_EQ(ReadFileBytes(s.original), Sprite());
}

TEST(Import, DryRunSaysWhatWouldChangeAndWritesNothing) {
    Scene s;
    auto cells = SpriteCells();
    const std::string same = s.dir.Write("same.png", RgbaPng(cells));
    // Row 2 of the edited picture gets red at column 0, so exactly one row differs.
    cells[2][0] = cells[0][1];
    const std::string edited = s.Picture(cells);
    const RunResult run = RunTilconv(
        {"-f", "til", "--dry-run", "--like", s.original, "-o", s.dir.Path("out"), same, edited});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, same + ": 0 rows changed; equals the original byte for byte\n" + edited +
                           ": 1 row changed; differs from the original\n");
    EXPECT_FALSE(fs::exists(s.dir.Path("out")));
}

TEST(Import, LikeDirFindsEachOriginalInTheMirroredTree) {
    TempDir dir;
    fs::create_directories(dir.Path("orig/sub"));
    fs::create_directories(dir.Path("pics/sub"));
    WriteFileBytes(dir.Path("orig/sub/knight.TIL"), Sprite());
    WriteFileBytes(dir.Path("orig/top.til"), Sprite());
    WriteFileBytes(dir.Path("pics/sub/knight.png"), RgbaPng(SpriteCells()));
    WriteFileBytes(dir.Path("pics/top.png"), RgbaPng(SpriteCells()));
    WriteFileBytes(dir.Path("pics/stray.png"), RgbaPng(SpriteCells()));
    // With -r, each picture under pics is matched to the .til with the same relative path and stem
    // under orig; knight.TIL matches although its extension is in capitals. stray.png has no
    // original, which makes the run exit 1, yet the other two are still written.
    const RunResult run = RunTilconv({"-q", "-r", "-f", "til", "--like-dir", dir.Path("orig"), "-o",
                                      dir.Path("out"), dir.Path("pics")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + dir.Path("pics/stray.png") +
                           ": no original .til file for it in " + dir.Path("orig") + "\n");
    // Each output keeps its original's name, the extension in its case.
    EXPECT_EQ(ReadFileBytes(dir.Path("out/sub/knight.TIL")), Sprite());
    EXPECT_FALSE(fs::exists(dir.Path("out/sub/knight.til")));
    EXPECT_EQ(ReadFileBytes(dir.Path("out/top.til")), Sprite());
    EXPECT_FALSE(fs::exists(dir.Path("out/stray.til")));
}

// One RGB PNG without alpha is imported as each --kind. For sprites, cells of entry 0's brown
// count as uncovered.
TEST(Import, NewPicturesOfEachKind) {
    TempDir dir;
    const Palette palette = LetterPalette();
    WritePaletteFile(dir.Path("letters.spl"), palette);
    auto colour = [&](int i) { return PaletteColour(palette, static_cast<std::uint8_t>(i)); };
    // 3 x 2: brown (entry 0, the uncovered look), red, blue / green, brown, brown.
    std::vector<Bytes> rgb;
    for (const std::vector<int>& line : std::vector<std::vector<int>>{{0, 1, 2}, {3, 0, 0}}) {
        Bytes row;
        for (int i : line) row.insert(row.end(), {colour(i).r, colour(i).g, colour(i).b});
        rgb.push_back(row);
    }
    const std::string picture = dir.Write("new.png", PngBytes(3, 2, 8, PNG_COLOR_TYPE_RGB, rgb));
    struct Kind {
        std::vector<std::string> args;
        int type, sub;
    };
    // Each kind writes into a folder named after itself (k.args[1]), and the decoded type and sub
    // must match: paletted 1/1, rgb565 1/0, sprite 3/1, sprite-spl 3/0.
    for (const Kind& k : std::vector<Kind>{
             {{"--kind", "paletted", "-p", dir.Path("letters.spl")}, 1, 1},
             {{"--kind", "rgb565"}, 1, 0},
             {{"--kind", "sprite", "-p", dir.Path("letters.spl")}, 3, 1},
             {{"--kind", "sprite-spl", "--palette-number", "4", "-p", dir.Path("letters.spl")},
              3,
              0}}) {
        SCOPED_TRACE(k.args[1]);
        std::vector<std::string> args = {"-q", "-f", "til", "-o", dir.Path(k.args[1])};
        args.insert(args.end(), k.args.begin(), k.args.end());
        args.push_back(picture);
        const RunResult run = RunTilconv(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Bytes file = ReadFileBytes(dir.Path(k.args[1] + "/new.til"));
        const DecodedTil got = DecodeToPicture(file, RowAlign::Offset, palette);
        ASSERT_EQ(got.loaded, 1);
        EXPECT_EQ(got.type, k.type);
        EXPECT_EQ(got.sub, k.sub);
        if (k.type == 3) {
            EXPECT_EQ(got.pixels, (Bytes{0, 1, 2, 3, 0, 0}));
            // Rows are placed for alignment 1; the brown cells are uncovered.
            EXPECT_EQ(got.placement[0].xStart, 1);
            // Row 1 is green, brown, brown: only the green cell is stored.
            EXPECT_EQ(got.placement[1].pixelCount, 1);
            if (k.sub == 0) {
                // Byte 22 of the written file holds the number given with --palette-number.
                EXPECT_EQ(file[22], 4);
            }
        } else if (k.sub == 1) {
            EXPECT_EQ(got.pixels, (Bytes{0, 1, 2, 3, 0, 0}));
            EXPECT_EQ(got.palette, palette);
        }
    }
    // An RGB PNG has no palette of its own, so a sprite without -p is refused.
    const RunResult none =
        RunTilconv({"-f", "til", "--kind", "sprite", "-o", dir.Path("x"), picture});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "tilconv: " + picture +
                            ": a sprite file needs a palette: -p FILE.spl, or an indexed PNG\n");
}

TEST(Import, SixteenBitColoursKeepTheirTopBits) {
    // Red 5 bits 0b10110, green 6 bits 0b011001, blue 0b00011: widened with ones as the viewer
    // does, and by bit replication as other programs do, both give the same stored value.
    const std::uint16_t value = 0b10110'011001'00011;
    // Colour16 widens with ones, while replicated repeats the top bits: red 0b10110 becomes
    // 0b10110101 = 181. Both keep the same top 5, 6 and 5 bits, so both pixels must store the same
    // value.
    const Rgb ones = Colour16(value & 0xFF, value >> 8);
    const Rgb replicated = {static_cast<std::uint8_t>((0b10110 << 3) | (0b10110 >> 2)),
                            static_cast<std::uint8_t>((0b011001 << 2) | (0b011001 >> 4)),
                            static_cast<std::uint8_t>((0b00011 << 3) | (0b00011 >> 2))};
    TempDir dir;
    const std::string picture = dir.Write(
        "c.png", PngBytes(2, 1, 8, PNG_COLOR_TYPE_RGB,
                          {{ones.r, ones.g, ones.b, replicated.r, replicated.g, replicated.b}}));
    const RunResult run =
        RunTilconv({"-f", "til", "--kind", "rgb565", "-o", dir.Path("o"), picture});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes file = ReadFileBytes(dir.Path("o/c.til"));
    // 26 header bytes plus two pixels of two bytes each.
    ASSERT_EQ(file.size(), 26u + 4);
    // Each of the two pixels is stored low byte first.
    EXPECT_EQ(Hex(file, 26, 4),
              Hex({static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)},
                  0, 4));
}

TEST(Import, BrokenPicturesLeaveNoOutput) {
    TempDir dir;
    Bytes png = RgbaPng(SpriteCells());
    // Cutting off the last 30 bytes leaves a PNG that cannot be read to its end.
    png.resize(png.size() - 30);
    const std::string picture = dir.Write("cut.png", png);
    const std::string til = dir.Write("sprite.til", Sprite());
    const RunResult run = RunTilconv({"-f", "til", "--like", til, "-o", dir.Path("o"), picture});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not a readable PNG file"), std::string::npos) << run.err;
    // Not even the output folder: it is made only when an output goes into it.
    EXPECT_FALSE(fs::exists(dir.Path("o")));
}

TEST(Import, MisusedOptions) {
    struct Misuse {
        std::vector<std::string> args;
        const char* error;
    };
    for (const Misuse& m : std::vector<Misuse>{
             {{"-f", "til", "a.png"},
              "-f til needs one of --like ORIGINAL.til, --like-dir DIR or --kind KIND"},
             {{"-f", "til", "--like", "a.til", "--kind", "sprite", "a.png"},
              "-f til needs one of --like ORIGINAL.til, --like-dir DIR or --kind KIND"},
             {{"--nearest", "a.til"}, "--nearest goes with -f til"},
             {{"-f", "til", "--kind", "sprite-spl", "a.png"},
              "--kind sprite-spl needs --palette-number N"},
             {{"-f", "til", "--kind", "sprite", "--palette-number", "3", "a.png"},
              "--palette-number goes with --kind sprite-spl"},
             {{"-f", "til", "--kind", "tiles", "a.png"},
              "unknown kind 'tiles' (paletted, rgb565, sprite or sprite-spl)"},
             {{"-f", "til", "--kind", "sprite", "--alpha-threshold", "0", "a.png"},
              "the alpha threshold must be a whole number from 1 to 255, not '0'"},
             {{"-f", "til", "--like", "a.til", "--transparent", "a.png"},
              "--transparent cannot be combined with -f til"},
         }) {
        const RunResult run = RunTilconv(m.args);
        // Usage errors exit with status 2. Only the first line of standard error is compared, and
        // whatever follows it is not checked.
        EXPECT_EQ(run.status, 2) << m.error;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("tilconv: ") + m.error);
    }
}

}  // namespace
