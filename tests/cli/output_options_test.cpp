// Where the outputs go, as a user of image converters expects: -n keeps outputs that exist and
// names them, and -o refuses a name that looks like a file instead of making a folder of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_harness.h"
#include "support/temp_dir.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

TEST(OutputOptions, NoClobberKeepsWhatExistsAndSaysSo) {
    struct Case {
        std::vector<std::string> options;
        bool kept;  // the edited a.png survives
    };
    const Case cases[] = {
        {{"-f", "png"}, false},
        {{"-f", "png", "-n"}, true},
        {{"-f", "png", "--no-clobber"}, true},
        {{"-n", "-f", "til", "--like"}, true},  // the original follows, then the pictures
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.size());
        TempDir dir;
        const std::string a = dir.Write("a.til", LettersTil());
        const std::string b = dir.Write("b.til", LettersTil());
        const Bytes edited = {'e', 'd', 'i', 't', 'e', 'd'};
        std::vector<std::string> args = c.options;
        std::string kept;
        if (c.options.back() == "--like") {
            // Import: a.png exists as the edited picture, a.til in out/ is the output kept.
            ASSERT_EQ(RunTilconv({"-f", "png", a, b}).status, 0);
            fs::create_directory(dir.Path("out"));
            WriteFileBytes(dir.Path("out/a.til"), edited);
            kept = dir.Path("out/a.til");
            args.insert(args.end(),
                        {a, "-o", dir.Path("out"), dir.Path("a.png"), dir.Path("b.png")});
        } else {
            WriteFileBytes(dir.Path("a.png"), edited);
            kept = dir.Path("a.png");
            args.insert(args.end(), {a, b});
        }
        const RunResult run = RunTilconv(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (c.kept) {
            EXPECT_EQ(ReadFileBytes(kept), edited);
            EXPECT_EQ(run.out, kept + ": kept (it exists; -n)\n");
        } else {
            EXPECT_NE(ReadFileBytes(kept), edited);
            EXPECT_EQ(run.out, "");
        }
        // The other output is written either way.
        std::string otherName = "b";  // appended: GCC 12's -Wrestrict misfires on "b" + string
        otherName += fs::path(kept).extension().string();
        const std::string other = fs::path(kept).replace_filename(otherName).string();
        EXPECT_TRUE(fs::exists(other));
    }
}

TEST(OutputOptions, OutputFolderThatLooksLikeAFileIsRefused) {
    struct Case {
        std::string output;
        bool folderExists;
        int status;
    };
    const Case cases[] = {
        {"out.png", false, 2}, {"OUT.TGA", false, 2}, {"x/y.til", false, 2},
        {"out.png", true, 0},  // a folder of that name that exists already is taken
        {"pngs", false, 0},    {"out.d", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        TempDir dir;
        const std::string til = dir.Write("a.til", LettersTil());
        const std::string output = dir.Path(c.output);
        if (c.folderExists) fs::create_directories(output);
        const RunResult run = RunTilconv({"-o", output, til});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 2) {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                      "tilconv: -o takes a folder, and " + output +
                          " looks like a file name (the outputs are named after their inputs)");
            EXPECT_FALSE(fs::exists(output));
        } else {
            EXPECT_TRUE(fs::exists(output + "/a.tga"));
        }
    }
}

// -f til -o DIR of a sprite whose colours lie in a numbered palette file: the original's palette
// file goes beside the output when it is not there, never over a different one.
TEST(OutputOptions, ImportCarriesTheNumberedPaletteFile) {
    struct Case {
        const char* what;
        bool present;    // out/7.spl exists before
        bool different;  // ... with other colours
        std::string said;
    };
    const Case cases[] = {
        {"missing", false, false, ""},
        {"the same", true, false, ""},
        {"another", true, true, "it takes its colours from 7.spl, and "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string til = dir.Write("ball.til", TilBuilder()
                                                          .type(3)
                                                          .size(3, 2)
                                                          .paletteNumber(6)
                                                          .row(3, {1, 2, 3})
                                                          .row(2, {3, 1})
                                                          .Bytes());
        WritePaletteFile(dir.Path("7.spl"), LetterPalette());
        ASSERT_EQ(RunTilconv({"-f", "png", "-o", dir.Path("png"), til}).status, 0);
        fs::create_directory(dir.Path("out"));
        if (c.present) {
            WritePaletteFile(dir.Path("out/7.spl"), c.different ? OtherPalette() : LetterPalette());
        }
        const Bytes before = ReadFileBytes(dir.Path("out/7.spl"));
        const RunResult run = RunTilconv(
            {"-f", "til", "--like", til, "-o", dir.Path("out"), dir.Path("png/ball.png")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFileBytes(dir.Path("out/ball.til")), ReadFileBytes(til));
        if (c.said.empty()) {
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_EQ(run.out.rfind(dir.Path("out/ball.til") + ": " + c.said, 0), 0u) << run.out;
        }
        if (c.present) {
            EXPECT_EQ(ReadFileBytes(dir.Path("out/7.spl")), before);  // never replaced
        } else {
            EXPECT_EQ(ReadFileBytes(dir.Path("out/7.spl")), ReadFileBytes(dir.Path("7.spl")));
        }
    }
}

}  // namespace
