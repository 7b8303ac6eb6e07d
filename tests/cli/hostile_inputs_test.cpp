// Files that lie about their size, or point where they should not, cost what they hold: each is
// refused with its reason (or, for a template whose rows all share one long record, imported)
// while tilconv's peak resident size stays small, whatever the headers announce. Outputs that are
// pipes nobody reads are refused at once instead of waiting for ever.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "support/png_bytes.h"
#include "support/temp_dir.h"
#include "support/til_builder.h"

namespace cli_test {
namespace {

// The most a run on any of these files may take at its peak, in KiB. Each lie announces 2^28
// pixels or rows of 32767 pixels, which would take hundreds of megabytes to a gigabyte.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEX_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEX_TEST_ADDRESS_SANITIZER 1
#endif
#if defined(QUORVEX_TEST_ADDRESS_SANITIZER)
// The address sanitizer marks the shadow of every block handed out: the import's reservation of
// address space for a whole picture costs an eighth of its size in shadow pages there.
constexpr long kPeakKb = 128 * 1024;
#else
constexpr long kPeakKb = 40 * 1024;
#endif

void Put32Be(Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
    Put32Be(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Put32Be(png, static_cast<std::uint32_t>(crc32(0, png.data() + at, 4 + data.size())));
}

// A PNG (8-bit RGBA) that announces `width` x `height` and holds no pixels: the file ends after
// its header.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    Put32Be(header, width);
    Put32Be(header, height);
    for (std::uint8_t v : {8, 6, 0, 0, 0}) header.push_back(v);
    AppendChunk(png, "IHDR", header);
    return png;
}

// The same header, then one IDAT chunk that holds the compressed start of the first two rows, and
// nothing more: the file ends there.
Bytes CutPng(std::uint32_t width, std::uint32_t height) {
    Bytes png = PngHeaderOnly(width, height);
    Bytes rows(2 * (1 + 4 * std::size_t{width}), 0);
    uLongf packed = compressBound(rows.size());
    Bytes deflated(packed);
    compress(deflated.data(), &packed, rows.data(), rows.size());
    deflated.resize(packed - 4);  // without the stream's end: more rows are still to come
    AppendChunk(png, "IDAT", deflated);
    return png;
}

// A TGA header: `imageType` 2 (true colour) or 10 (run-length), 32 bits, top row first; or with
// a colour map of `mapEntries` 24-bit entries (type 1 or 9, 8-bit indices).
Bytes TgaHead(std::uint16_t width, std::uint16_t height, std::uint8_t imageType,
              std::uint16_t mapEntries = 0) {
    const bool mapped = mapEntries > 0;
    Bytes out = {0,
                 static_cast<std::uint8_t>(mapped ? 1 : 0),
                 imageType,
                 0,
                 0,
                 static_cast<std::uint8_t>(mapEntries),
                 static_cast<std::uint8_t>(mapEntries >> 8),
                 static_cast<std::uint8_t>(mapped ? 24 : 0),
                 0,
                 0,
                 0,
                 0};
    for (std::uint16_t v : {width, height}) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    out.push_back(mapped ? 8 : 32);
    out.push_back(0x20);
    for (std::uint16_t i = 0; i < mapEntries; ++i) {
        for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(40 * i + c));
    }
    return out;
}

Bytes Plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A sprite whose `height` rows all point at one record that claims 32767 pixels, of which the file
// holds four: a small file whose rows, read one by one, would take height x 32 KiB.
Bytes SharedRecordSprite(std::uint16_t height) {
    TilBuilder sprite;
    sprite.type(3).size(4, height).paletteInside(DistinctPalette());
    sprite.rawRow(4, 32767, {1, 2, 3, 4});
    for (std::uint16_t y = 1; y < height; ++y) sprite.rowOffset(4u * height);
    return sprite.Bytes();
}

// A 16-bit picture's header alone: 26 bytes that announce `width` x `height`.
Bytes FlatHeader(std::uint16_t width, std::uint16_t height) {
    return TilBuilder().type(1).size(width, height).flag8(0).truncate(26).Bytes();
}

Bytes TransparentPng(std::uint32_t width, std::uint32_t height) {
    return PngBytes(width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                    std::vector<Bytes>(height, Bytes(4 * std::size_t{width}, 0)));
}

struct HostileCase {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;  // written into the case's folder
    std::vector<std::string> arguments;                // "@" + name: that file's path
    int status;
    std::string message;  // a part of what the run prints
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::vector<HostileCase> HostileCases() {
    const Bytes letters = TilBuilder().type(1).size(7, 5).flag8(0).Bytes();
    return {
        {"template_16384_square_for_a_5x3_picture",
         {{"big.til", FlatHeader(16384, 16384)}, {"small.png", TransparentPng(5, 3)}},
         {"-f", "til", "--like", "@big.til", "@small.png"},
         1,
         "the picture is 5 x 3 but its template is 16384 x 16384"},
        {"picture_12000_square_for_a_320x200_template",
         {{"original.til", FlatHeader(320, 200)}, {"map.png", PngHeaderOnly(12000, 12000)}},
         {"-f", "til", "--like", "@original.til", "@map.png"},
         1,
         "the picture is 12000 x 12000 but its template is 320 x 200"},
        {"cut_picture_and_template_both_announce_2^28_pixels",
         {{"big.til", FlatHeader(16384, 16384)}, {"cut.png", CutPng(16384, 16384)}},
         {"-f", "til", "--like", "@big.til", "@cut.png"},
         1,
         "not a readable PNG file: it ends before its pixels do"},
        {"rows_all_sharing_one_long_record",
         {{"original.til", SharedRecordSprite(16384)}, {"sprite.png", TransparentPng(4, 16384)}},
         {"-f", "til", "--dry-run", "--like", "@original.til", "@sprite.png"},
         0,
         "16384 rows changed"},
        {"cut_png_announcing_2^28_pixels",
         {{"cut.png", CutPng(16384, 16384)}},
         {"-f", "til", "--kind", "rgb565", "@cut.png"},
         1,
         "not a readable PNG file: it ends before its pixels do"},
        {"cut_tga_announcing_2^28_pixels",
         {{"cut.tga", Plus(TgaHead(16384, 16384, 2), Bytes(100, 7))}},
         {"-f", "til", "--kind", "rgb565", "@cut.tga"},
         1,
         "it ends before its pixels do"},
        {"cut_run_length_tga_announcing_2^28_pixels",
         {{"cut.tga", Plus(TgaHead(16384, 16384, 10), {0xFF, 1, 2, 3, 4, 0x85, 5, 6, 7, 8})}},
         {"-f", "til", "--kind", "rgb565", "@cut.tga"},
         1,
         "it ends before its pixels do"},
        {"tga_index_past_its_colour_map",
         {{"mapped.tga", Plus(TgaHead(2, 1, 1, 2), {0, 9})}},
         {"-f", "til", "--kind", "paletted", "-p", "@7.spl", "@mapped.tga"},
         1,
         "pixel (1, 0) uses palette entry 9 of a palette of 2"},
        {"run_length_tga_index_past_its_colour_map",
         {{"mapped.tga", Plus(TgaHead(3, 2, 9, 2), {0x80 | 3, 1, 0x01, 0, 5})}},
         {"-f", "til", "--kind", "paletted", "-p", "@7.spl", "@mapped.tga"},
         1,
         "pixel (2, 1) uses palette entry 5 of a palette of 2"},
        {"run_length_packet_past_the_last_pixel",
         {{"long.tga", Plus(TgaHead(2, 1, 10), {0x80 | 4, 1, 2, 3, 255})}},
         {"-f", "til", "--kind", "rgb565", "@long.tga"},
         1,
         "a run-length packet at pixel (0, 0) runs past the picture's last pixel"},
        {"conversion_into_a_pipe_nobody_reads",
         {{"in/letters.til", letters}},
         {"-o", "@out", "@in/letters.til"},
         1,
         "a pipe that nobody reads"},
        {"thumbnail_into_a_pipe_nobody_reads",
         {{"letters.til", letters}},
         {"--thumbnail", "16", "@letters.til", "@out/letters.tga"},
         1,
         "a pipe that nobody reads"},
    };
}

class HostileInputs : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInputs, AreRefusedWithTheirReasonAtSmallCost) {
    const HostileCase& c = GetParam();
    TempDir dir;
    for (const auto& [name, bytes] : c.files) {
        std::filesystem::create_directories(std::filesystem::path(dir.Path(name)).parent_path());
        WriteFileBytes(dir.Path(name), bytes);
    }
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), DistinctPalette()));
    // The pipes: an output folder whose file for the picture is a pipe no one has open.
    std::filesystem::create_directories(dir.Path("out"));
    ASSERT_EQ(mkfifo(dir.Path("out/letters.tga").c_str(), 0600), 0);
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) {
        arguments.push_back(a.rfind('@', 0) == 0 ? dir.Path(a.substr(1)) : a);
    }
    const RunResult run = RunTilconvAtMost(60, arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    EXPECT_LT(run.peakKb, kPeakKb) << "peak resident size " << run.peakKb << " KiB";
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInputs, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace cli_test
