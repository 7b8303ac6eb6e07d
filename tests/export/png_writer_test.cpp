/*
 * Checks WritePng by writing pictures built from letter grids with FillImage into a TempDir and
 * reading them back through ReadPng. The parameterised test runs the four picture kinds and
 * compares size, colour type, palette and pixels. The failure test uses refused output steps or
 * bad pictures, and requires that neither a fresh path nor an existing file changes and that the
 * reason starts with the expected text. Two further tests cover a missing folder and the
 * replacement of an older file.
 */
#include "export/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include "export_fixtures.h"
#include "output/atomic_file.h"
#include "support/png_reader.h"

using namespace export_test;

namespace {

// One picture kind: the type and sub handed to FillImage, and the name that becomes the test's
// suffix.
struct PngKind {
    const char* name;
    int type, sub;
};
// Lets gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const PngKind& c, std::ostream* os) { *os << c.name; }

class PngKinds : public ::testing::TestWithParam<PngKind> {};

TEST_P(PngKinds, ReadsBackAsWritten) {
    const PngKind& k = GetParam();
    TempDir folder;
    TilImage image;
    FillImage(image, k.type, k.sub, Letters7x5());
    std::string path = folder.Path("out.png");
    ProgressRecorder progress;
    const Status written = WritePng(path.c_str(), image, &progress);
    ASSERT_TRUE(written.ok()) << written.reason();
    // The progress log must match what RecordedProgress gives for five rows, the picture's height.
    EXPECT_EQ(progress.Lines(), RecordedProgress(5));
    // Only the finished file remains, so no temporary file is left beside it.
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"out.png"});

    Png png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 7u);
    EXPECT_EQ(png.height, 5u);
    EXPECT_EQ(png.bitDepth, 8);
    Bytes expected;
    // Of the four kinds only type 1 sub 0 is written as direct RGB; the other three come out as
    // paletted PNGs.
    if (k.type == 1 && k.sub == 0) {
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
        EXPECT_TRUE(png.palette.empty());
        // Red, green, blue of 0xF800, 0x001F, 0x07E0 and 0x0000.
        const std::map<char, Bytes> rgb = {{'R', {0xFF, 0x03, 0x07}},
                                           {'B', {0x07, 0x03, 0xFF}},
                                           {'G', {0x07, 0xFF, 0x07}},
                                           {'K', {0x07, 0x03, 0x07}}};
        // Each letter expands to its three bytes, rows top to bottom, so the 7 x 5 grid gives 105
        // bytes.
        for (const std::string& row : Letters7x5()) {
            for (char c : row) expected.insert(expected.end(), rgb.at(c).begin(), rgb.at(c).end());
        }
    } else {
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        // All 256 entries, each the first three bytes of the palette entry.
        Palette p = TestPalette();
        ASSERT_EQ(png.palette.size(), 256u);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(png.palette[i].r, p[4 * i]) << i;
            EXPECT_EQ(png.palette[i].g, p[4 * i + 1]) << i;
            EXPECT_EQ(png.palette[i].b, p[4 * i + 2]) << i;
        }
        // The loop above only compares the file with TestPalette; these literal values also pin
        // the fixture's first four entries, the ones the letters K, R, B and G use.
        const std::vector<Rgb> first = {png.palette.begin(), png.palette.begin() + 4};
        EXPECT_EQ(
            first,
            (std::vector<Rgb>{
                {0x12, 0x34, 0x56}, {0xFF, 0x00, 0x00}, {0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}}));
        // Paletted pixels are one index byte each, laid out as LetterIndices gives them for the
        // same grid.
        expected = LetterIndices();
    }
    EXPECT_EQ(png.pixels, expected);
}

// The lambda names each instance after PngKind::name, e.g.
// EveryKind/PngKinds.ReadsBackAsWritten/Direct16.
INSTANTIATE_TEST_SUITE_P(EveryKind, PngKinds,
                         ::testing::Values(PngKind{"Paletted8", 1, 1}, PngKind{"Direct16", 1, 0},
                                           PngKind{"RowsSplPalette", 3, 0},
                                           PngKind{"RowsOwnPalette", 3, 1}),
                         [](const ::testing::TestParamInfo<PngKind>& info) {
                             return info.param.name;
                         });

// Content of an existing file that every failing write must leave untouched.
const Bytes kOldFile = {'o', 'l', 'd'};

TEST(PngWriter, FailuresLeaveNoFileAndKeepTheOldOne) {
    struct Case {
        const char* name;
        int type, sub, w, h;
        OutputFault fault;
        const char* error;  // the start of the reason; PATH stands for the output's path
    };
    const std::vector<Case> cases = {
        {"empty width", 3, 0, 0, 5, OutputFault::None, "empty picture"},
        {"empty height", 1, 0, 7, 0, OutputFault::None, "empty picture"},
        {"unsupported", 2, 0, 7, 5, OutputFault::None, "the type and sub"},
        {"write fails", 1, 1, 7, 5, OutputFault::Write, "cannot write PATH: "},
        {"sync fails", 1, 0, 7, 5, OutputFault::Sync, "cannot write PATH: "},
        {"rename fails", 3, 1, 7, 5, OutputFault::Rename, "cannot write PATH: "},
    };
    // Each case writes twice with the same options, once to a new path and once over old.png, so
    // both creating and replacing are checked.
    for (const Case& c : cases) {
        TempDir folder;
        TilImage image;
        // The type 2 case is filled as type 1 and only relabelled to 2 on the next line; width and
        // height are likewise overwritten after the fill.
        FillImage(image, c.type == 2 ? 1 : c.type, c.sub, Letters7x5());
        image.type = c.type;
        image.imgX = c.w;
        image.imgY = c.h;
        std::string old = folder.Path("old.png");
        WriteFileBytes(old, kOldFile);
        OutputOptions faulted;
        // The fault picks which output step is refused; with None nothing is refused and the
        // failure must come from the picture itself.
        faulted.refusals = Refusing(c.fault);
        // The reason names the file it could not write.
        const auto expected = [&](const std::string& path) {
            std::string text = c.error;
            // Only the first PATH is replaced: for fresh.png, cannot write PATH: becomes cannot
            // write followed by the folder's fresh.png path and a colon.
            if (const std::size_t at = text.find("PATH"); at != std::string::npos) {
                text.replace(at, 4, path);
            }
            return text;
        };
        const std::string freshPath = folder.Path("fresh.png");
        const Status fresh = WritePng(freshPath.c_str(), image, nullptr, faulted);
        EXPECT_FALSE(fresh.ok()) << c.name;
        const std::string& error = fresh.reason();
        const Status replacing = WritePng(old.c_str(), image, nullptr, faulted);
        EXPECT_FALSE(replacing.ok()) << c.name;
        const std::string& second = replacing.reason();
        // rfind(text, 0) == 0 is a starts-with test.
        EXPECT_EQ(error.rfind(expected(freshPath), 0), 0u) << c.name << ": " << error;
        EXPECT_EQ(second.rfind(expected(old), 0), 0u) << c.name << ": " << second;
        // Past the prefix the two reasons must match, so the detail after the path does not depend
        // on whether a file already stood there.
        EXPECT_EQ(second.substr(expected(old).size()), error.substr(expected(freshPath).size()))
            << c.name;
        EXPECT_EQ(ReadFileBytes(old), kOldFile) << c.name;
        // Neither fresh.png nor any temporary file may remain.
        EXPECT_EQ(folder.Entries(), std::set<std::string>{"old.png"}) << c.name;
    }
}

TEST(PngWriter, FolderThatDoesNotExist) {
    TempDir folder;
    TilImage image;
    FillImage(image, 1, 1, Letters7x5());
    const std::string path = folder.Path("none/out.png");
    const Status written = WritePng(path.c_str(), image);
    // The reason is the words cannot create, the path, and the system's text for a missing
    // directory.
    EXPECT_EQ(written.code(), StatusCode::CannotCreate);
    EXPECT_EQ(written.reason(), "cannot create " + path + ": No such file or directory");
    // The failed create leaves the folder empty.
    EXPECT_TRUE(folder.Entries().empty());
}

TEST(PngWriter, ReplacesAnOlderFileOnSuccess) {
    TempDir folder;
    TilImage image;
    // A 2 x 3 type 3 sub 0 picture; the expected indices below show that K, R, B and G map to 0,
    // 1, 2 and 3.
    FillImage(image, 3, 0, {"RB", "BG", "KR"});
    std::string path = folder.Path("old.png");
    WriteFileBytes(path, kOldFile);
    ASSERT_TRUE(WritePng(path.c_str(), image).ok());
    Png png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    // Rows RB, BG and KR give the indices 1 2, 2 3 and 0 1 in turn, and none of the old bytes
    // remain.
    EXPECT_EQ(png.pixels, (Bytes{1, 2, 2, 3, 0, 1}));
}

}  // namespace
