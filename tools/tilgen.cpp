// tilgen: writes the sample .til and palette files into a folder, and every other generated file
// the project's tests and benchmarks read: it is the one writer of them.
//
//   tilgen <folder>
//   tilgen --paletted WIDTH HEIGHT FILE    the landscape at any size, for benchmarks
//   tilgen --blocks WIDTH HEIGHT FILE      16 x 16 blocks with noise, for the PNG export benchmark
//   tilgen --fixtures python|plugins FOLDER
//                                          the Python package's or the plugins' test fixtures
//   tilgen --seeds SEED_ROOT [SAMPLES_DIR] [--make-dir DIR]...
//                                          the fuzz targets' seeds, in SEED_ROOT/til_file/,
//                                          palette/, picture_import/, template_import/ and
//                                          til_round_trip/ (replacing what was there), with
//                                          SAMPLES_DIR's *.til and *.spl
//                                          files; creates each DIR (a fuzz run's folders)
// The test files are described in tests/support/fixture_sets.h.
//
// landscape.til    type 1 sub 1, 320 x 200, 8-bit indices with the palette inside
// gradient16.til   type 1 sub 0, 256 x 192, 16-bit colours
// gem.til          type 3 sub 1, row-record sprite with the palette inside
// ball.til         type 3 sub 0, row-record sprite whose palette is the numbered file 7.spl
// 7.spl            warm palette for ball.til
// pal.alt          cool palette for ball.til, to pick with "Set pall..."
//
// The sprites store each row as its covered span only, so the rows differ in length and offset;
// every sixteenth row carries the anchor flag and stays in place whatever the alignment mode.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "support/fixture_sets.h"
#include "support/til_file_builder.h"
#include "til/til_header.h"

namespace {

struct Colour {
    double r, g, b;
};

void SetEntry(Palette& p, int i, Colour c) {
    auto channel = [](double v) {
        return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
    };
    p[4 * i] = channel(c.r);
    p[4 * i + 1] = channel(c.g);
    p[4 * i + 2] = channel(c.b);
    p[4 * i + 3] = 0;
}

// Entries first..first + count - 1 run from `from` to `to`.
void Ramp(Palette& p, int first, int count, Colour from, Colour to) {
    for (int k = 0; k < count; ++k) {
        double t = count > 1 ? static_cast<double>(k) / (count - 1) : 0.0;
        SetEntry(p, first + k,
                 {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                  from.b + (to.b - from.b) * t});
    }
}

// ---- landscape.til: sky, sun, mountains, a lake and a field.

constexpr int kSky = 0;        // 64 entries, deep blue to pale
constexpr int kSun = 64;       // 32 entries, orange to pale yellow
constexpr int kMountain = 96;  // 64 entries, dark to snow
constexpr int kField = 160;    // 64 entries, dark to light green
constexpr int kWater = 224;    // 32 entries

Palette LandscapePalette() {
    Palette p{};
    Ramp(p, kSky, 64, {10, 20, 90}, {170, 210, 250});
    Ramp(p, kSun, 32, {250, 120, 20}, {255, 250, 190});
    Ramp(p, kMountain, 48, {50, 45, 60}, {150, 140, 150});
    Ramp(p, kMountain + 48, 16, {200, 200, 215}, {255, 255, 255});
    Ramp(p, kField, 64, {20, 70, 20}, {150, 220, 90});
    Ramp(p, kWater, 32, {20, 60, 120}, {120, 180, 230});
    return p;
}

std::uint8_t LandscapeIndex(int x, int y) {
    const double ridge = 120 - 55 * std::exp(-std::pow((x - 90) / 45.0, 2)) -
                         35 * std::exp(-std::pow((x - 230) / 60.0, 2)) + 4 * std::sin(x / 7.0);
    const double sunD = std::hypot(x - 250.0, y - 45.0);
    const double sunR = 24;
    const double lake = std::pow((x - 90) / 55.0, 2) + std::pow((y - 170) / 14.0, 2);
    if (lake <= 1) return static_cast<std::uint8_t>(kWater + static_cast<int>(lake * 31));
    if (y >= 135) return static_cast<std::uint8_t>(kField + (y - 135) * 63 / 64);
    if (y >= ridge) {
        // Snow on the peaks above the snow line, rock below, darker towards the foot.
        if (y < 78 && y < ridge + 12) return static_cast<std::uint8_t>(kMountain + 48 + (y % 16));
        const int shade = static_cast<int>((y - ridge) * 47 / 80);
        return static_cast<std::uint8_t>(kMountain + 47 - (shade > 47 ? 47 : shade));
    }
    if (sunD <= sunR) {
        return static_cast<std::uint8_t>(kSun + 31 - static_cast<int>(sunD * 31 / sunR));
    }
    return static_cast<std::uint8_t>(kSky + y * 63 / 134);
}

// The landscape drawn at w x h pixels (it is designed at 320 x 200).
TilBuilder Landscape(int w = 320, int h = 200) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            indices[static_cast<std::size_t>(y) * w + x] = LandscapeIndex(x * 320 / w, y * 200 / h);
    }
    return TilBuilder().type(1).size(w, h).paletteInside(LandscapePalette()).indices(indices);
}

// ---- gradient16.til: red grows to the right, green downwards, blue along the diagonal, with a
// white frame and a black-as-it-gets square in the middle.

std::uint16_t Rgb565(int r, int g, int b) {
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

TilBuilder Gradient16() {
    const int w = 256, h = 192;
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint16_t v = Rgb565(x, y * 255 / (h - 1), (x + y) * 255 / (w + h - 2));
            if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) v = 0xFFFF;
            if (x >= 112 && x < 144 && y >= 80 && y < 112) v = 0x0000;
            pixels[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    return TilBuilder().type(1).size(w, h).pixels16(pixels);
}

// ---- Sprites: each row holds the span its shape covers.

using Shape = std::function<int(int x, int y)>;  // palette index, or -1 outside the shape

void AddSpriteRows(TilBuilder& b, int w, int h, const Shape& shape) {
    for (int y = 0; y < h; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x) {
            if (shape(x, y) >= 0) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) {
            b.row(0, {});
            continue;
        }
        std::vector<std::uint8_t> indices;
        for (int x = first; x <= last; ++x) {
            int i = shape(x, y);
            indices.push_back(static_cast<std::uint8_t>(i < 0 ? 0 : i));
        }
        const auto fromRight = static_cast<std::uint16_t>(w - first);
        if (y % 16 == 8) {
            b.anchorRow(fromRight, indices);
        } else {
            b.row(fromRight, indices);
        }
    }
}

// A cut gem: a diamond outline with facets shaded by angle, anchored rows drawn as bright bands.
Palette GemPalette() {
    Palette p{};
    Ramp(p, 0, 64, {10, 40, 30}, {60, 230, 150});       // facets
    Ramp(p, 64, 32, {200, 255, 230}, {255, 255, 255});  // sparkle bands
    Ramp(p, 96, 32, {20, 20, 30}, {90, 90, 110});       // rim
    return p;
}

TilBuilder Gem() {
    const int w = 128, h = 112;
    Shape shape = [](int x, int y) -> int {
        const double cx = 64, top = 4, girdle = 36, bottom = 108, half = 60;
        double halfWidth;
        if (y < top || y > bottom) return -1;
        if (y < girdle) {
            halfWidth = 30 + (half - 30) * (y - top) / (girdle - top);
        } else {
            halfWidth = half * (bottom - y) / (bottom - girdle);
        }
        const double dx = x - cx;
        if (std::abs(dx) > halfWidth) return -1;
        if (std::abs(dx) > halfWidth - 2) return 100;
        if (y % 16 == 8) return 64 + (x % 32);
        const double facet = std::fmod(std::atan2(y - girdle, dx) + 4 * M_PI, M_PI / 4);
        return static_cast<int>(facet / (M_PI / 4) * 63);
    };
    TilBuilder b;
    b.type(3).size(w, h).paletteInside(GemPalette());
    AddSpriteRows(b, w, h, shape);
    return b;
}

// A shaded ball with a stripe, lit from the top-left; its palette lies in 7.spl.
constexpr std::int32_t kBallPaletteNumber = 6;  // the file is named after N + 1: 7.spl

Palette WarmPalette() {
    Palette p{};
    Ramp(p, 0, 128, {60, 10, 0}, {255, 200, 120});
    Ramp(p, 128, 128, {40, 40, 0}, {255, 255, 150});
    return p;
}

Palette CoolPalette() {
    Palette p{};
    Ramp(p, 0, 128, {0, 10, 60}, {150, 220, 255});
    Ramp(p, 128, 128, {0, 40, 30}, {170, 255, 210});
    return p;
}

TilBuilder Ball() {
    const int w = 112, h = 100;
    Shape shape = [](int x, int y) -> int {
        const double cx = 62, cy = 50, r = 46;
        const double dx = x - cx, dy = y - cy;
        const double d = std::hypot(dx, dy);
        if (d > r) return -1;
        const double light = 1.0 - std::hypot(dx + 18, dy + 18) / (2 * r);
        const int shade = static_cast<int>((light < 0 ? 0 : light) * 127);
        const bool stripe = std::abs(dy - dx * 0.4) < 8 || y % 16 == 8;
        return stripe ? 128 + shade : shade;
    };
    TilBuilder b;
    b.type(3).size(w, h).paletteNumber(kBallPaletteNumber);
    AddSpriteRows(b, w, h, shape);
    return b;
}

bool Write(const std::filesystem::path& folder, const char* name,
           const std::vector<std::uint8_t>& bytes) {
    const std::string path = (folder / name).string();
    if (!WriteFileBytes(path, bytes)) {
        std::fprintf(stderr, "tilgen: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

// ---- The PNG export benchmark's picture: 16 x 16 blocks of one index, (x / 16 + y / 16) mod 256,
// with one more on a tenth of the cells, chosen by a fixed sequence.
TilBuilder Blocks(int w, int h) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(w) * h);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            state = state * 1103515245u + 12345u;
            const int noise = (state >> 16) % 10 == 0 ? 1 : 0;
            indices[static_cast<std::size_t>(y) * w + x] =
                static_cast<std::uint8_t>((x / 16 + y / 16 + noise) % 256);
        }
    }
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<std::uint8_t>(i);
        palette[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        palette[4 * i + 2] = static_cast<std::uint8_t>(i * 5);
    }
    return TilBuilder()
        .type(1)
        .size(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h))
        .paletteInside(palette)
        .indices(indices);
}

// Writes every file of `set` into `folder`, made first; with `replace`, what was there goes.
bool WriteSet(const std::filesystem::path& folder, const FixtureSet& set, bool replace = false) {
    std::error_code error;
    if (replace) std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "tilgen: cannot make %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return false;
    }
    for (const auto& [name, bytes] : set) {
        const std::string path = (folder / name).string();
        if (!WriteFileBytes(path, bytes)) {
            std::fprintf(stderr, "tilgen: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

// Copies the files of `samples` whose extension is `extension` (any case) into `folder`, named
// sample_NAME.
bool CopySamples(const std::filesystem::path& samples, const std::string& extension,
                 const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(samples, ec)) return true;
    for (const fs::directory_entry& entry : fs::directory_iterator(samples, ec)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!entry.is_regular_file() || ext != extension) continue;
        fs::copy_file(entry.path(), folder / ("sample_" + entry.path().filename().string()),
                      fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "tilgen: cannot copy %s\n", entry.path().c_str());
            return false;
        }
    }
    return true;
}

int WriteSeeds(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path root = argv[2];
    std::string samples;
    std::vector<fs::path> makeDirs;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--make-dir" && i + 1 < argc) {
            makeDirs.emplace_back(argv[++i]);
        } else {
            samples = arg;
        }
    }
    const fs::path tilDir = root / "til_file";
    const fs::path paletteDir = root / "palette";
    if (!WriteSet(tilDir, TilSeeds(), true) || !WriteSet(paletteDir, PaletteSeeds(), true) ||
        !WriteSet(root / "picture_import", PictureSeeds(), true) ||
        !WriteSet(root / "template_import", TemplateSeeds(), true) ||
        !WriteSet(root / "til_round_trip", RoundTripSeeds(), true)) {
        return 1;
    }
    if (!samples.empty() &&
        (!CopySamples(samples, ".til", tilDir) || !CopySamples(samples, ".spl", paletteDir))) {
        return 1;
    }
    for (const fs::path& dir : makeDirs) {
        if (!WriteSet(dir, {})) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--seeds") return WriteSeeds(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--fixtures") {
        const std::string set = argv[2];
        if (set != "python" && set != "plugins") {
            std::fprintf(stderr, "tilgen: the fixture sets are python and plugins\n");
            return 2;
        }
        return WriteSet(argv[3], set == "python" ? PythonFixtures() : PluginFixtures()) ? 0 : 1;
    }
    if (argc == 5 && (std::string(argv[1]) == "--paletted" || std::string(argv[1]) == "--blocks")) {
        const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
        if (w < 1 || w > 65535 || h < 1 || h > 65535) {
            std::fprintf(stderr, "tilgen: width and height must be 1 to 65535\n");
            return 2;
        }
        const std::filesystem::path file = argv[4];
        return Write(file.parent_path().empty() ? "." : file.parent_path(),
                     file.filename().string().c_str(),
                     (std::string(argv[1]) == "--blocks" ? Blocks(w, h) : Landscape(w, h)).Bytes())
                   ? 0
                   : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: tilgen <folder> | tilgen --paletted|--blocks WIDTH HEIGHT FILE |\n"
                     "       tilgen --fixtures python|plugins FOLDER |\n"
                     "       tilgen --seeds SEED_ROOT [SAMPLES_DIR] [--make-dir DIR]...\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "tilgen: cannot make %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    bool ok = Write(folder, "landscape.til", Landscape().Bytes());
    ok = Write(folder, "gradient16.til", Gradient16().Bytes()) && ok;
    ok = Write(folder, "gem.til", Gem().Bytes()) && ok;
    ok = Write(folder, "ball.til", Ball().Bytes()) && ok;
    ok = Write(folder, PaletteFileName(kBallPaletteNumber).c_str(),
               PaletteFileBytes(WarmPalette())) &&
         ok;
    ok = Write(folder, "pal.alt", PaletteFileBytes(CoolPalette())) && ok;
    return ok ? 0 : 1;
}
