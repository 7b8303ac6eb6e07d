// The thumbnailer entry's own Exec line, run as a file manager runs it: on every sample at a few
// sizes the PNG has the fitted size and the area-averaged pixels of tilconv's TGA; on a hostile
// file and on a sprite whose palette file is missing it fails and leaves no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_harness.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// The words of the Exec line of data/tilviewer.thumbnailer.
std::vector<std::string> ExecWords() {
    std::ifstream entry(std::string(QUORVEX_SOURCE_DIR) + "/data/tilviewer.thumbnailer");
    std::string line;
    while (std::getline(entry, line)) {
        if (line.rfind("Exec=", 0) != 0) continue;
        std::istringstream words(line.substr(5));
        std::vector<std::string> out;
        for (std::string word; words >> word;) out.push_back(word);
        return out;
    }
    return {};
}

// Runs the Exec line with its field codes filled in; the program named is the tilconv just built.
RunResult RunExecLine(int size, const std::string& input, const std::string& output) {
    const std::vector<std::string> words = ExecWords();
    EXPECT_FALSE(words.empty());
    if (words.empty()) return {};
    EXPECT_EQ(words[0], "tilconv");
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "%s") {
            arguments.push_back(std::to_string(size));
        } else if (words[i] == "%i") {
            arguments.push_back(input);
        } else if (words[i] == "%o") {
            arguments.push_back(output);
        } else {
            arguments.push_back(words[i]);
        }
    }
    return RunTilconv(arguments);
}

// The longer side becomes `limit` when it is longer, the other one follows, rounded half up.
std::pair<std::uint32_t, std::uint32_t> Fitted(std::uint32_t w, std::uint32_t h, int limit) {
    const std::uint64_t longer = std::max(w, h);
    if (longer <= static_cast<std::uint64_t>(limit)) return {w, h};
    const auto scale = [&](std::uint64_t side) {
        const std::uint64_t rounded =
            (2 * side * static_cast<std::uint64_t>(limit) + longer) / (2 * longer);
        return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, rounded));
    };
    return w >= h ? std::pair{static_cast<std::uint32_t>(limit), scale(h)}
                  : std::pair{scale(w), static_cast<std::uint32_t>(limit)};
}

// Output pixel (ox, oy) of a w x h downscale is the average of the W x H source over the box
// [ox * W / w, (ox + 1) * W / w) x [oy * H / h, (oy + 1) * H / h), every source pixel weighted by
// the area it shares with the box, rounded half up. Worked in units of 1 / (w * h) of a source
// pixel so every weight is a whole number. With `alpha` (one byte a source pixel, 0 or 255) the
// output is RGBA: its alpha is the average of the source alpha, and its colour the average of the
// opaque source pixels alone, each weighted by its area (0 where there is none).
Bytes Downscale(const TgaPicture& tga, std::uint32_t w, std::uint32_t h, const Bytes& alpha = {}) {
    const std::uint64_t W = tga.width, H = tga.height;
    const std::size_t channels = alpha.empty() ? 3 : 4;
    Bytes out(std::size_t{w} * h * channels);
    for (std::uint64_t oy = 0; oy < h; ++oy) {
        for (std::uint64_t ox = 0; ox < w; ++ox) {
            std::uint64_t sum[3] = {0, 0, 0};
            std::uint64_t weight = 0;
            for (std::uint64_t sy = 0; sy < H; ++sy) {
                const std::int64_t dy =
                    static_cast<std::int64_t>(std::min((sy + 1) * h, (oy + 1) * H)) -
                    static_cast<std::int64_t>(std::max(sy * h, oy * H));
                if (dy <= 0) continue;
                for (std::uint64_t sx = 0; sx < W; ++sx) {
                    const std::int64_t dx =
                        static_cast<std::int64_t>(std::min((sx + 1) * w, (ox + 1) * W)) -
                        static_cast<std::int64_t>(std::max(sx * w, ox * W));
                    if (dx <= 0) continue;
                    if (!alpha.empty() && alpha[sy * W + sx] == 0) continue;
                    weight += static_cast<std::uint64_t>(dx * dy);
                    for (int c = 0; c < 3; ++c) {
                        sum[c] +=
                            tga.rgb[3 * (sy * W + sx) + c] * static_cast<std::uint64_t>(dx * dy);
                    }
                }
            }
            std::uint8_t* pixel = &out[channels * (oy * w + ox)];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = weight == 0
                               ? 0
                               : static_cast<std::uint8_t>((2 * sum[c] + weight) / (2 * weight));
            }
            if (!alpha.empty()) {
                pixel[3] = static_cast<std::uint8_t>((2 * 255 * weight + W * H) / (2 * W * H));
            }
        }
    }
    return out;
}

// The alpha of every pixel of a PNG as libpng stores it: palette entries' tRNS, the alpha
// channel, or opaque.
Bytes AlphaOf(const Png& png) {
    Bytes alpha(std::size_t{png.width} * png.height, 255);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        if (png.colourType == PNG_COLOR_TYPE_PALETTE) {
            const std::uint8_t index = png.pixels[i];
            alpha[i] = index < png.paletteAlpha.size() ? png.paletteAlpha[index] : 255;
        } else if (png.colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
            alpha[i] = png.pixels[4 * i + 3];
        }
    }
    return alpha;
}

TEST(Thumbnailer, EntryIsTheOneTheDesktopReads) {
    std::ifstream entry(std::string(QUORVEX_SOURCE_DIR) + "/data/tilviewer.thumbnailer");
    std::stringstream text;
    text << entry.rdbuf();
    EXPECT_EQ(text.str(),
              "[Thumbnailer Entry]\n"
              "TryExec=tilconv\n"
              "Exec=tilconv --thumbnail %s %i %o\n"
              "MimeType=image/x-quorvex-til;\n");
}

TEST(Thumbnailer, EverySampleIsTheAreaAverageOfItsTga) {
    const fs::path samples = fs::path(QUORVEX_SOURCE_DIR) / "samples";
    std::vector<std::string> tils;
    for (const auto& e : fs::directory_iterator(samples)) {
        if (e.path().extension() == ".til") tils.push_back(e.path().string());
    }
    std::sort(tils.begin(), tils.end());
    ASSERT_GE(tils.size(), 4u);
    TempDir dir;
    for (const std::string& til : tils) {
        const std::string name = fs::path(til).stem().string();
        const RunResult tgaRun = RunTilconv({"-o", dir.path(), til});
        ASSERT_EQ(tgaRun.status, 0) << tgaRun.err;
        const TgaPicture tga = ReadTga(ReadFileBytes(dir.Path(name + ".tga")));
        ASSERT_TRUE(tga.ok) << name;
        // A sprite's uncovered cells are transparent in the thumbnail where --transparent makes
        // them so (the image viewers' plugins show them so too).
        const std::string transparentDir = dir.Path("transparent");
        ASSERT_EQ(RunTilconv({"-f", "png", "--transparent", "-o", transparentDir, til}).status, 0);
        Bytes alpha = AlphaOf(ReadPng(transparentDir + "/" + name + ".png"));
        const bool sprite = std::count(alpha.begin(), alpha.end(), 0) > 0;
        if (!sprite) alpha.clear();
        // Smaller than both sides, between them, and larger than the picture (its own size).
        for (int size : {1, 37, 128, 150, 1000}) {
            SCOPED_TRACE(name + " at " + std::to_string(size));
            const std::string png = dir.Path(name + "-" + std::to_string(size) + ".png");
            const RunResult run = RunExecLine(size, til, png);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const Png got = ReadPng(png);
            ASSERT_TRUE(got.ok);
            const auto [w, h] = Fitted(tga.width, tga.height, size);
            ASSERT_EQ(got.width, w);
            ASSERT_EQ(got.height, h);
            EXPECT_LE(std::max(w, h), static_cast<std::uint32_t>(size));
            EXPECT_EQ(got.colourType, sprite ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
            EXPECT_EQ(got.bitDepth, 8);
            EXPECT_TRUE(got.pixels == Downscale(tga, w, h, alpha));
            if (std::max(tga.width, tga.height) <= static_cast<std::uint32_t>(size)) {
                // Never upscaled, never blurred: the picture itself, with the alpha of
                // --transparent.
                EXPECT_TRUE(sprite || got.pixels == tga.rgb);
                if (sprite) {
                    EXPECT_TRUE(AlphaOf(got) == alpha);
                }
            }
        }
    }
}

// Two pictures whose average is easy to see: a 4 x 2 checkerboard of red and blue becomes, at
// size 2, one row of two purple pixels (half red, half blue, rounded half up).
TEST(Thumbnailer, AveragesAreRoundedHalfUp) {
    TempDir dir;
    const std::string til = dir.Write(
        "check.til", TilBuilder()
                         .type(1)
                         .size(4, 2)
                         .pixels16({0xF800, 0x001F, 0xF800, 0x001F, 0x001F, 0xF800, 0x001F, 0xF800})
                         .Bytes());
    const RunResult run = RunExecLine(2, til, dir.Path("check.png"));
    ASSERT_EQ(run.status, 0) << run.err;
    const Png png = ReadPng(dir.Path("check.png"));
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 2u);
    EXPECT_EQ(png.height, 1u);
    // Red is (0xFF, 0x03, 0x07) and blue (0x07, 0x03, 0xFF): halves of 0x106 round up to 0x83.
    EXPECT_EQ(Hex(png.pixels, 0, 6), "83 03 83 83 03 83");
}

// The 7 x 5 letters picture with its palette inside, as knight.til in `dir`.
std::string WriteKnight(const TempDir& dir) {
    return dir.Write("knight.til", TilBuilder()
                                       .type(1)
                                       .size(7, 5)
                                       .indices(LetterIndices())
                                       .paletteInside(LetterPalette())
                                       .Bytes());
}

struct Refused {
    const char* name;
    TilBuilder builder;
};

TEST(Thumbnailer, FailsCleanlyLeavingNoFile) {
    const std::vector<Refused> cases = {
        // 65535 x 65535 announced by a 26-byte file: refused before anything is decoded.
        {"huge.til", TilBuilder().type(1).size(65535, 65535).flag8(1)},
        {"huge-rows.til", TilBuilder().type(3).size(65535, 65535).flag16(1)},
        {"unknown.til", TilBuilder().type(7).size(4, 4)},
        {"empty.til", TilBuilder().type(1).size(0, 5).flag8(1)},
        {"nothing.til", TilBuilder().truncate(0)},
        // Its header names palette 41, and 42.spl is not beside it.
        {"nopalette.til", TilBuilder().type(3).size(2, 1).paletteNumber(41).row(1, {1})},
    };
    TempDir dir;
    const Bytes old = {'o', 'l', 'd'};
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string til = dir.Write(c.name, c.builder.Bytes());
        const std::string out = dir.Path("out");
        fs::create_directories(out);
        const RunResult run = RunExecLine(128, til, out + "/thumb.png");
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(FolderEntries(out), std::set<std::string>{});
        // An older file of that name is left as it was.
        dir.Write("out/old.png", old);
        const RunResult again = RunExecLine(128, til, out + "/old.png");
        EXPECT_NE(again.status, 0);
        EXPECT_EQ(ReadFileBytes(out + "/old.png"), old);
        EXPECT_EQ(FolderEntries(out), std::set<std::string>{"old.png"});
        fs::remove_all(out);
    }
}

// A thumbnail service makes the output file, runs the Exec line and reads the PNG through the
// descriptor it kept: that very file must hold the thumbnail, byte for byte the one a fresh
// output gets. A file that held something before holds exactly the PNG afterwards.
TEST(Thumbnailer, ExistingOutputIsWrittenIntoTheFileItsMakerHoldsOpen) {
    TempDir dir;
    const std::string til = WriteKnight(dir);
    const RunResult fresh = RunExecLine(128, til, dir.Path("fresh.png"));
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    const Bytes expected = ReadFileBytes(dir.Path("fresh.png"));
    for (const Bytes& before : {Bytes{}, Bytes(5000, 'x')}) {
        SCOPED_TRACE(std::to_string(before.size()) + " bytes before");
        const std::string out = dir.Write("held.png", before);
        const int held = open(out.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        const RunResult run = RunExecLine(128, til, out);
        EXPECT_EQ(run.status, 0) << run.err;
        Bytes seen(expected.size() + 100);
        const ssize_t got = pread(held, seen.data(), seen.size(), 0);
        close(held);
        ASSERT_GE(got, 0);
        seen.resize(static_cast<std::size_t>(got));
        EXPECT_TRUE(seen == expected);
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{"fresh.png", "held.png", "knight.til"}));
    }
}

TEST(Thumbnailer, MisusesAreRefused) {
    TempDir dir;
    const std::string til = WriteKnight(dir);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--thumbnail", "0", til, dir.Path("a.png")},
             {"--thumbnail", "-5", til, dir.Path("a.png")},
             {"--thumbnail", "big", til, dir.Path("a.png")},
             {"--thumbnail", "99999999999", til, dir.Path("a.png")},
             {"--thumbnail", "16", til},
             {"--thumbnail", "16", til, dir.Path("a.png"), til}}) {
        const RunResult run = RunTilconv(arguments);
        EXPECT_EQ(run.status, 2) << arguments.size() << " " << arguments[1];
        EXPECT_FALSE(fs::exists(dir.Path("a.png")));
    }
    // Never over the file it shows.
    const Bytes before = ReadFileBytes(til);
    EXPECT_EQ(RunTilconv({"--thumbnail", "16", til, til}).status, 1);
    EXPECT_EQ(ReadFileBytes(til), before);
}

}  // namespace
