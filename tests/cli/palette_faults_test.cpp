// Palette files that are no regular files (a folder, a pipe no program writes to) are palette files
// that cannot be opened, in every mode of tilconv: never a hang, never a black picture reported as
// a success. And what tilconv prints never splits a line on a name with a newline in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli_harness.h"
#include "support/viewer_fixture.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

enum class NotAFile { Folder, Pipe };

struct NotAFileCase {
    const char* name;
    NotAFile kind;
    const char* why;  // the reason tilconv gives
};

const NotAFileCase kNotAFile[] = {{"Folder", NotAFile::Folder, "is a folder"},
                                  {"Pipe", NotAFile::Pipe, "not a regular file"}};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

void MakeNotAFile(NotAFile kind, const std::string& path) {
    if (kind == NotAFile::Folder) {
        ASSERT_TRUE(fs::create_directory(path));
    } else {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
}

// A ball-like sprite whose palette lies in 7.spl beside it.
Bytes Ball() { return TilBuilder().type(3).size(2, 1).paletteNumber(6).row(2, {1, 2}).Bytes(); }

class PaletteNotAFile : public ::testing::TestWithParam<NotAFileCase> {
  protected:
    void SetUp() override {
        ball = dir.Write("ball.til", Ball());
        MakeNotAFile(GetParam().kind, dir.Path("7.spl"));
    }
    std::string Reason() const {
        return std::string("cannot open its palette file ") + dir.Path("7.spl") + ": " +
               GetParam().why;
    }
    TempDir dir;
    std::string ball;
};

TEST_P(PaletteNotAFile, ConversionFails) {
    const RunResult run = RunTilconv({"-q", "-o", dir.Path("out"), ball});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + ball + ": " + Reason() + "\n");
    EXPECT_FALSE(fs::exists(dir.Path("out/ball.tga")));
}

TEST_P(PaletteNotAFile, RecursiveConversionFailsForThatFileAlone) {
    dir.Write("flat.til", TilBuilder()
                              .type(1)
                              .size(7, 5)
                              .indices(LetterIndices())
                              .paletteInside(LetterPalette())
                              .Bytes());
    const RunResult run = RunTilconv({"-q", "-r", "-o", dir.Path("out"), dir.path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + ball + ": " + Reason() + "\n");
    EXPECT_TRUE(fs::exists(dir.Path("out/flat.tga")));
    EXPECT_FALSE(fs::exists(dir.Path("out/ball.tga")));
}

TEST_P(PaletteNotAFile, ThumbnailFailsAndWritesNothing) {
    const RunResult run = RunTilconv({"--thumbnail", "16", ball, dir.Path("thumb.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tilconv: " + ball + ": " + Reason() + "\n");
    EXPECT_FALSE(fs::exists(dir.Path("thumb.png")));
}

TEST_P(PaletteNotAFile, InfoJsonSaysItDoesNotDecode) {
    const RunResult run = RunTilconv({"--info", "--json", ball});
    EXPECT_EQ(run.status, 0) << run.err;
    const nlohmann::json object = nlohmann::json::parse(run.out);
    EXPECT_EQ(object["palette_file"], dir.Path("7.spl"));
    EXPECT_EQ(object["decodes"], false);
    EXPECT_EQ(object["decode_error"], Reason());
}

// Given with -p, it is refused before any file is touched when converting, and it makes no file
// decode in --info --json.
TEST_P(PaletteNotAFile, GivenWithPaletteOptionItIsAPaletteThatCannotBeOpened) {
    const std::string chosen = dir.Path("chosen.spl");
    MakeNotAFile(GetParam().kind, chosen);
    ASSERT_TRUE(WritePaletteFile(dir.Path("good.spl"), LetterPalette()));
    fs::remove(dir.Path("7.spl"));
    ASSERT_TRUE(fs::copy_file(dir.Path("good.spl"), dir.Path("7.spl")));

    const RunResult convert = RunTilconv({"-q", "-p", chosen, "-o", dir.Path("out"), ball});
    EXPECT_EQ(convert.status, 2);
    EXPECT_EQ(
        convert.err.rfind(
            "tilconv: cannot open the palette file " + chosen + ": " + GetParam().why + "\n", 0),
        0u)
        << convert.err;
    EXPECT_FALSE(fs::exists(dir.Path("out")));

    // The report decodes through -p as the conversion does, and refuses it the same way (it
    // used to mark every file as not decoding, exit 0).
    const RunResult info = RunTilconv({"--info", "--json", "-p", chosen, ball});
    EXPECT_EQ(info.status, 2) << info.err;
    EXPECT_EQ(
        info.err.rfind(
            "tilconv: cannot open the palette file " + chosen + ": " + GetParam().why + "\n", 0),
        0u)
        << info.err;
    EXPECT_EQ(info.out, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PaletteNotAFile, ::testing::ValuesIn(kNotAFile),
                         [](const auto& info) { return std::string(info.param.name); });

// The report line of -i names the file as the error messages do: a newline in it is \x0A.
TEST(TilconvInfo, NameWithANewlineStaysOnItsLine) {
    TempDir dir;
    const std::string til = dir.Write("two\nlines.til", TilBuilder()
                                                            .type(1)
                                                            .size(7, 5)
                                                            .indices(LetterIndices())
                                                            .paletteInside(LetterPalette())
                                                            .Bytes());
    const RunResult run = RunTilconv({"-i", til});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Til file: two\\x0Alines.til\nSize: ", 0), 0u) << run.out;
}

// tilconv -r converts a folder's files in the order the viewer's PageDown visits them: natural
// and case-blind, so a2 comes before A10 and both before b1.
TEST(FolderOrder, RecursiveRunAndPageDownVisitTheSameOrder) {
    TempDir dir;
    const Bytes flat = TilBuilder()
                           .type(1)
                           .size(7, 5)
                           .indices(LetterIndices())
                           .paletteInside(LetterPalette())
                           .Bytes();
    const std::vector<std::string> names = {"b1.til", "A10.til", "a2.til"};
    for (const std::string& name : names) dir.Write(name, flat);

    // --info lists the files in the order the run takes them, one report each.
    const RunResult run = RunTilconv({"-i", "-j", "1", "-r", dir.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> tilconvOrder;
    for (std::size_t at = run.out.find("Til file: "); at != std::string::npos;
         at = run.out.find("Til file: ", at + 1)) {
        const std::size_t from = at + 10;
        tilconvOrder.push_back(run.out.substr(from, run.out.find('\n', from) - from));
    }

    ViewerHarness v;
    std::vector<std::string> viewerOrder;
    v.platform.QueueFileDialogAnswer(dir.Path("a2.til"));
    v.platform.PostCommand(ids::kFileOpen);
    v.platform.Post([&] { viewerOrder.push_back(v.EditText(ids::kFileNameEdit)); });
    for (int i = 0; i < 2; ++i) {
        v.platform.PostKey(win::Key::PageDown);
        v.platform.Post([&] { viewerOrder.push_back(v.EditText(ids::kFileNameEdit)); });
    }
    v.Run();

    const std::vector<std::string> natural = {"a2.til", "A10.til", "b1.til"};
    EXPECT_EQ(tilconvOrder, natural);
    EXPECT_EQ(viewerOrder, natural);
}

}  // namespace
