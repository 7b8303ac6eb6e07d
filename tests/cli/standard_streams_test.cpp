// The command line of image converters: -O FILE names the one output (- for standard output),
// - reads standard input, and an output folder appears only once an output goes into it.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_harness.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// A sprite whose colours lie in 7.spl.
Bytes Ball() {
    return TilBuilder()
        .type(3)
        .size(3, 2)
        .paletteNumber(6)
        .row(3, {1, 2, 3})
        .row(2, {3, 1})
        .Bytes();
}

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A folder with a.til, ball.til and 7.spl, and the outputs tilconv makes of them by their names:
// ref/a.tga, ref/a.png, and pngs of both (the pictures that -f til reads back).
struct Scene {
    TempDir dir;
    std::string a, ball;
    Scene() {
        a = dir.Write("a.til", LettersTil());
        ball = dir.Write("ball.til", Ball());
        WritePaletteFile(dir.Path("7.spl"), LetterPalette());
        for (const char* format : {"tga", "png"}) {
            EXPECT_EQ(RunTilconv({"-f", format, "-o", dir.Path("ref"), a, ball}).status, 0);
        }
    }
    Bytes Ref(const std::string& name) const { return ReadFileBytes(dir.Path("ref/" + name)); }
};

// Each format through -O FILE and through -O - on a pipe: the bytes the usual output holds, and
// nothing else on standard output.
TEST(StandardStreams, OutputFileInEachFormat) {
    Scene s;
    struct Case {
        std::vector<std::string> options;
        std::string input;     // in the scene's folder
        std::string expected;  // the file in the scene's folder that the output equals
    };
    const Case cases[] = {
        {{}, "a.til", "ref/a.tga"},
        {{"-f", "tga"}, "ball.til", "ref/ball.tga"},
        {{"-f", "png"}, "a.til", "ref/a.png"},
        {{"-f", "png", "-a", "left"}, "ball.til", ""},  // compared with -o's output below
        {{"-f", "til", "--like", s.a}, "ref/a.png", "a.til"},
        {{"-f", "til", "--like", s.ball}, "ref/ball.png", "ball.til"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " " + (c.options.empty() ? "" : c.options[1]));
        Bytes expected;
        if (c.expected.empty()) {
            std::vector<std::string> args = c.options;
            args.insert(args.end(), {"-o", s.dir.Path("left"), s.dir.Path(c.input)});
            ASSERT_EQ(RunTilconv(args).status, 0);
            expected = ReadFileBytes(s.dir.Path("left/ball.png"));
        } else {
            expected = ReadFileBytes(s.dir.Path(c.expected));
        }
        ASSERT_FALSE(expected.empty());
        const std::string extension =
            c.options.size() > 1 && c.options[0] == "-f" ? c.options[1] : "tga";
        const std::string named = s.dir.Path("named." + extension);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-O", named, s.dir.Path(c.input)});
        RunResult run = RunTilconv(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFileBytes(named), expected);

        args = c.options;
        args.insert(args.end(), {"--output-file", "-", s.dir.Path(c.input)});
        run = RunTilconvPiped(args, {});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(AsBytes(run.out), expected);
    }
    // Nothing was written beside the inputs by -O -.
    EXPECT_FALSE(fs::exists(s.dir.Path("a.tga")));
    EXPECT_FALSE(fs::exists(s.dir.Path("ball.tga")));
}

// Standard input as the one input: its output goes to standard output, or to -O FILE; a sprite
// finds its numbered palette file in the current folder, or takes -p.
TEST(StandardStreams, StandardInputFromAPipe) {
    Scene s;
    TempDir elsewhere;  // a folder without 7.spl
    const std::string altPalette = elsewhere.path() + "/alt.spl";
    WritePaletteFile(altPalette, LetterPalette());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string piped;     // the file in the scene's folder fed to standard input
        std::string folder;    // where tilconv runs
        std::string expected;  // the file in the scene's folder the output equals; "" fails
        std::string err;       // standard error, when it fails
    };
    const Case cases[] = {
        {"paletted to TGA", {"-"}, "a.til", s.dir.path(), "ref/a.tga", ""},
        {"paletted to PNG", {"-f", "png", "-"}, "a.til", s.dir.path(), "ref/a.png", ""},
        {"sprite, 7.spl in the current folder",
         {"-"},
         "ball.til",
         s.dir.path(),
         "ref/ball.tga",
         ""},
        {"sprite, -p", {"-p", altPalette, "-"}, "ball.til", elsewhere.path(), "ref/ball.tga", ""},
        {"sprite without its palette file",
         {"-"},
         "ball.til",
         elsewhere.path(),
         "",
         "tilconv: standard input: cannot open its palette file 7.spl"},
        {"PNG against its original",
         {"-f", "til", "--like", s.a, "-"},
         "ref/a.png",
         elsewhere.path(),
         "a.til",
         ""},
        {"TGA against its original",
         {"-f", "til", "--like", s.ball, "-"},
         "ref/ball.tga",
         elsewhere.path(),
         "ball.til",
         ""},
        {"not a .til file",
         {"-"},
         "ref/a.png",
         s.dir.path(),
         "",
         "tilconv: standard input: a PNG picture, not a .til file (to turn it into one: -f til)\n"},
        {"an empty stream",
         {"-"},
         "",
         s.dir.path(),
         "",
         "tilconv: standard input: an empty file, not a .til file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipedRun how;
        if (!c.piped.empty()) how.input = ReadFileBytes(s.dir.Path(c.piped));
        how.folder = c.folder;
        const RunResult run = RunTilconvPiped(c.args, how);
        if (c.expected.empty()) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
            EXPECT_EQ(run.out, "");
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (c.expected.ends_with(".png")) {
            // A PNG of standard input records no name of its original: the same picture.
            const std::string piped = elsewhere.path() + "/piped.png";
            WriteFileBytes(piped, AsBytes(run.out));
            const Png made = ReadPng(piped);
            const Png expected = ReadPng(s.dir.Path(c.expected));
            ASSERT_TRUE(made.ok);
            EXPECT_EQ(made.pixels, expected.pixels);
            EXPECT_EQ(made.palette, expected.palette);
            continue;
        }
        EXPECT_EQ(AsBytes(run.out), ReadFileBytes(s.dir.Path(c.expected)));
    }

    // -O FILE takes the output of standard input; a report goes to standard output then.
    PipedRun how;
    how.input = ReadFileBytes(s.dir.Path("ref/a.png"));
    const std::string made = elsewhere.path() + "/made.til";
    RunResult run =
        RunTilconvPiped({"-f", "til", "--like", s.a, "--dry-run", "-O", made, "-"}, how);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "standard input: 0 rows changed; equals the original byte for byte\n");
    EXPECT_FALSE(fs::exists(made));
    run = RunTilconvPiped({"-f", "til", "--like", s.a, "-O", made, "-"}, how);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(made), LettersTil());
}

// What cannot go together is refused before anything is read or written.
TEST(StandardStreams, ClashesAreRefused) {
    TempDir dir;
    const std::string a = dir.Write("a.til", LettersTil());
    const std::string b = dir.Write("b.til", LettersTil());
    const std::string out = dir.Path("out.tga");
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"-O", out, a, b},
         "-O names the output of one input file; several go into a folder (-o DIR)"},
        {{"-O", out, "-o", dir.Path("o"), a}, "-O cannot be combined with --output"},
        {{"-r", "-O", out, dir.path()}, "-O cannot be combined with --recursive"},
        {{"-i", "-O", out, a}, "-O cannot be combined with --info"},
        {{"-O", out, "--thumbnail", "64", a, b},
         "--thumbnail cannot be combined with --output-file"},
        {{"-O", dir.Path("out.png"), a},
         "-O " + dir.Path("out.png") +
             " names a png file, but the output format is tga (-f png "
             "writes png)"},
        {{"-f", "png", "-O", dir.Path("OUT.TGA"), a},
         "-O " + dir.Path("OUT.TGA") +
             " names a tga file, but the output format is png (-f tga "
             "writes tga)"},
        {{"-O", "", a}, "the output file of -O, --output-file is empty"},
        {{"-", a}, "standard input (-) is the only input of a run that reads it"},
        {{"-o", dir.Path("o"), "-"},
         "standard input (-) has no name to name an output in a folder after: give -O FILE (or "
         "nothing, for standard output)"},
        {{"-f", "til", "--like-dir", dir.path(), "-"},
         "--like-dir finds an original by its picture's name, and standard input (-) has none: "
         "give --like ORIGINAL.til"},
        {{"-i", "-"},
         "standard input (-) goes with conversions; --info and --thumbnail read files by their "
         "names"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        PipedRun how;
        how.input = LettersTil();
        const RunResult run = RunTilconvPiped(c.args, how);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "tilconv: " + c.error);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"a.til", "b.til"}));

    // -O naming the input itself, -n over an output that exists, and picture bytes refused on a
    // terminal: each says so and keeps every file as it was.
    const std::string named = dir.Path("a.tga");
    const std::string odd = dir.Write("odd.tga", LettersTil());  // a .til file, named oddly
    RunResult run = RunTilconv({"-O", odd, odd});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + odd + ": its output " + odd + " is the input file " + odd +
                           " and would overwrite it\n");
    EXPECT_EQ(ReadFileBytes(odd), LettersTil());
    const Bytes edited = {'e', 'd', 'i', 't'};
    WriteFileBytes(named, edited);
    run = RunTilconv({"-n", "-O", named, a});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, named + ": kept (it exists; -n)\n");
    EXPECT_EQ(ReadFileBytes(named), edited);
    run = RunTilconvOnTerminal({"-O", "-", a});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("tilconv: standard output is a terminal"), std::string::npos) << run.err;
    run = RunTilconvOnTerminal({"-O", named, "-"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("tilconv: standard input is a terminal"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(named), edited);
}

// A failed -O FILE keeps what the file held, and writes nothing to standard output for -O -.
TEST(StandardStreams, FailedOutputKeepsTheOldFile) {
    TempDir dir;
    const std::string broken = dir.Write("broken.til", TilBuilder().type(9).size(2, 2).Bytes());
    const std::string picture = dir.Write("p.png", {0x89, 'P', 'N', 'G'});
    const std::string original = dir.Write("a.til", LettersTil());
    const Bytes old = {'o', 'l', 'd'};
    struct Case {
        std::vector<std::string> options;
        std::string input;
        std::string output;
    };
    const Case cases[] = {
        {{}, broken, "x.tga"},
        {{"-f", "png"}, broken, "x.png"},
        {{"-f", "til", "--like", original}, picture, "x.til"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string output = dir.Write(c.output, old);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-O", output, c.input});
        EXPECT_EQ(RunTilconv(args).status, 1);
        EXPECT_EQ(ReadFileBytes(output), old);
        args = c.options;
        args.insert(args.end(), {"-O", "-", c.input});
        const RunResult run = RunTilconvPiped(args, {});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tilconv: " + c.input + ": ", 0), 0u) << run.err;
    }
}

// The output folder is made when the first output goes into it: a run whose every file fails
// leaves none, a run with one good file makes it.
TEST(StandardStreams, OutputFolderOnlyWhenSomethingIsWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        bool good;  // a file that converts is among the inputs
    };
    const Case cases[] = {
        {"conversions that fail", {}, false},
        {"a conversion that works", {}, true},
        {"imports that fail", {"-f", "til", "--kind", "paletted"}, false},
        {"recursive conversions that fail", {"-r"}, false},
        {"recursive, one that works", {"-r"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.Path("in/deep"));
        std::vector<std::string> inputs = {
            dir.Write("in/deep/bad.til", TilBuilder().type(9).size(2, 2).Bytes()),
            dir.Write("in/deep/cut.png", {0x89, 'P', 'N', 'G'})};
        if (c.good) inputs.push_back(dir.Write("in/deep/good.til", LettersTil()));
        const std::string out = dir.Path("out/made");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", out});
        if (c.options == std::vector<std::string>{"-r"}) {
            args.push_back(dir.Path("in"));
        } else {
            args.insert(args.end(), inputs.begin(), inputs.end());
        }
        const RunResult run = RunTilconv(args);
        EXPECT_EQ(run.status, 1) << run.err;
        if (c.good) {
            const std::string made = c.options.empty() ? out + "/good.tga" : out + "/deep/good.tga";
            EXPECT_TRUE(fs::exists(made));
        } else {
            EXPECT_FALSE(fs::exists(dir.Path("out"))) << run.err;
        }
    }
}

// An endless standard input is refused once it passes the cap, with little memory taken and no
// copy of it left behind.
TEST(StandardStreams, EndlessStandardInputIsRefused) {
    TempDir scratch;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Bytes head;
    };
    const Case cases[] = {
        {"a .til header", {"-"}, LettersTil()},
        {"a PNG signature", {"-f", "til", "--kind", "paletted", "-"}, {0x89, 'P', 'N', 'G'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipedRun how;
        how.input = c.head;
        how.endless = true;
        how.tmpdir = scratch.path();
        const RunResult run = RunTilconvPiped(c.args, how);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "tilconv: standard input: it holds more than 268435456 bytes, the most tilconv "
                  "takes from standard input (name the file instead)\n");
        EXPECT_EQ(run.out, "");
        EXPECT_LT(run.peakKb, 40 * 1024) << "peak resident size " << run.peakKb << " KiB";
        EXPECT_EQ(FolderEntries(scratch.path()), std::set<std::string>{});
    }
}

}  // namespace
