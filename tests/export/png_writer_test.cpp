#include "export/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>

#include "export/atomic_file.h"
#include "export_fixtures.h"

using namespace export_test;

namespace {

struct DecodedPng {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    Bytes palette;  // red, green, blue per entry
    Bytes pixels;   // rows without padding, as stored (indices or RGB)
};

// Reads a PNG with libpng's own reader, without any transformation, so the stored indices and
// palette are seen as they are in the file.
DecodedPng ReadPng(const std::string& path) {
    DecodedPng out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // `out` was made before the jump point, so a jump back destroys nothing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        out.ok = false;
        return out;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) != 0) {
        out.palette.resize(3 * static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            out.palette[3 * i] = entries[i].red;
            out.palette[3 * i + 1] = entries[i].green;
            out.palette[3 * i + 2] = entries[i].blue;
        }
    }
    std::size_t rowBytes = png_get_rowbytes(png, info);
    out.pixels.resize(rowBytes * out.height);
    for (png_uint_32 y = 0; y < out.height; ++y)
        png_read_row(png, &out.pixels[y * rowBytes], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    out.ok = true;
    return out;
}

struct PngKind {
    const char* name;
    int type, sub;
};
void PrintTo(const PngKind& c, std::ostream* os) { *os << c.name; }

class PngKinds : public ::testing::TestWithParam<PngKind> {};

TEST_P(PngKinds, ReadsBackAsWritten) {
    const PngKind& k = GetParam();
    TempFolder folder;
    TilImage image;
    FillImage(image, k.type, k.sub, Letters7x5());
    std::string path = folder.File("out.png");
    std::string error;
    ProgressRecorder progress;
    ASSERT_EQ(WritePng(path.c_str(), image, &error, &progress), 1) << error;
    EXPECT_EQ(progress.log, FullProgress(5));
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"out.png"});

    DecodedPng png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 7u);
    EXPECT_EQ(png.height, 5u);
    EXPECT_EQ(png.bitDepth, 8);
    Bytes expected;
    if (k.type == 1 && k.sub == 0) {
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
        EXPECT_TRUE(png.palette.empty());
        // Red, green, blue of 0xF800, 0x001F, 0x07E0 and 0x0000.
        const std::map<char, Bytes> rgb = {{'R', {0xFF, 0x03, 0x07}},
                                           {'B', {0x07, 0x03, 0xFF}},
                                           {'G', {0x07, 0xFF, 0x07}},
                                           {'K', {0x07, 0x03, 0x07}}};
        for (const std::string& row : Letters7x5()) {
            for (char c : row) expected.insert(expected.end(), rgb.at(c).begin(), rgb.at(c).end());
        }
    } else {
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        // All 256 entries, each the first three bytes of the palette entry.
        Palette p = TestPalette();
        ASSERT_EQ(png.palette.size(), 768u);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(png.palette[3 * i], p[4 * i]) << i;
            EXPECT_EQ(png.palette[3 * i + 1], p[4 * i + 1]) << i;
            EXPECT_EQ(png.palette[3 * i + 2], p[4 * i + 2]) << i;
        }
        EXPECT_EQ(Bytes(png.palette.begin(), png.palette.begin() + 12),
                  (Bytes{0x12, 0x34, 0x56, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00}));
        for (const std::string& row : Letters7x5()) {
            for (char c : row) expected.push_back(IndexOf(c));
        }
    }
    EXPECT_EQ(png.pixels, expected);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PngKinds,
                         ::testing::Values(PngKind{"Paletted8", 1, 1}, PngKind{"Direct16", 1, 0},
                                           PngKind{"RowsSplPalette", 3, 0},
                                           PngKind{"RowsOwnPalette", 3, 1}),
                         [](const ::testing::TestParamInfo<PngKind>& info) {
                             return info.param.name;
                         });

const Bytes kOldFile = {'o', 'l', 'd'};

TEST(PngWriter, FailuresLeaveNoFileAndKeepTheOldOne) {
    struct Case {
        const char* name;
        int type, sub, w, h;
        AtomicFileFault fault;
        const char* error;  // the start of the reason
    };
    const std::vector<Case> cases = {
        {"empty width", 3, 0, 0, 5, AtomicFileFault::None, "empty picture"},
        {"empty height", 1, 0, 7, 0, AtomicFileFault::None, "empty picture"},
        {"unsupported", 2, 0, 7, 5, AtomicFileFault::None, "the type and sub"},
        {"write fails", 1, 1, 7, 5, AtomicFileFault::Write, "cannot write the file"},
        {"sync fails", 1, 0, 7, 5, AtomicFileFault::Sync, "cannot write the file"},
        {"rename fails", 3, 1, 7, 5, AtomicFileFault::Rename, "cannot write the file"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        TilImage image;
        FillImage(image, c.type == 2 ? 1 : c.type, c.sub, Letters7x5());
        image.type = c.type;
        image.imgX = c.w;
        image.imgY = c.h;
        std::string old = folder.File("old.png");
        WriteBytes(old, kOldFile);
        std::string error;
        SetAtomicFileFaultForTesting(c.fault);
        EXPECT_EQ(WritePng(folder.File("fresh.png").c_str(), image, &error), 0) << c.name;
        std::string second;
        EXPECT_EQ(WritePng(old.c_str(), image, &second), 0) << c.name;
        SetAtomicFileFaultForTesting(AtomicFileFault::None);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
        EXPECT_EQ(second, error) << c.name;
        EXPECT_EQ(ReadBytes(old), kOldFile) << c.name;
        EXPECT_EQ(folder.Entries(), std::set<std::string>{"old.png"}) << c.name;
    }
}

TEST(PngWriter, FolderThatDoesNotExist) {
    TempFolder folder;
    TilImage image;
    FillImage(image, 1, 1, Letters7x5());
    std::string error;
    EXPECT_EQ(WritePng(folder.File("none/out.png").c_str(), image, &error), 0);
    EXPECT_EQ(error, "cannot create the output file: No such file or directory");
    EXPECT_TRUE(folder.Entries().empty());
}

TEST(PngWriter, ReplacesAnOlderFileOnSuccess) {
    TempFolder folder;
    TilImage image;
    FillImage(image, 3, 0, {"RB", "BG", "KR"});
    std::string path = folder.File("old.png");
    WriteBytes(path, kOldFile);
    ASSERT_EQ(WritePng(path.c_str(), image, nullptr), 1);
    DecodedPng png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.pixels, (Bytes{1, 2, 2, 3, 0, 1}));
}

}  // namespace
