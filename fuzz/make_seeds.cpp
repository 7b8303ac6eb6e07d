// Writes the starting corpora of the fuzz targets: small .til files of every kind and palette
// files, made with the same builder as the tests' fixtures, plus the project's samples.
//
//   make_fuzz_seeds SEED_ROOT [SAMPLES_DIR] [--make-dir DIR]...
//
// writes SEED_ROOT/til_file/, SEED_ROOT/palette/, SEED_ROOT/picture_import/ and
// SEED_ROOT/til_round_trip/ (replacing what was there), copies
// SAMPLES_DIR/*.til and *.spl into them, and creates each DIR given with --make-dir (the corpus
// and artifact folders a fuzz run writes into).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/png_bytes.h"
#include "til/til_file_builder.h"
#include "til/til_image.h"

namespace fs = std::filesystem;

namespace {

// Each entry's four bytes are i, 3i (wrapping at 256), 255 - i and a fixed 0xA0 rather than 0;
// entry 100, for example, gives 100, 44, 155, 0xA0.
Palette SeedPalette() {
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<std::uint8_t>(i);
        palette[4 * i + 1] = static_cast<std::uint8_t>(3 * i);
        palette[4 * i + 2] = static_cast<std::uint8_t>(255 - i);
        palette[4 * i + 3] = 0xA0;
    }
    return palette;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> TilSeeds() {
    const Palette palette = SeedPalette();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    // Each seed is the builder's bytes under the given name; the builders are kept only long
    // enough for Bytes() to be called.
    auto add = [&](const std::string& name, const TilBuilder& builder) {
        seeds.emplace_back(name, builder.Bytes());
    };

    // Type 1: every pixel stored.
    add("paletted8_7x5",
        TilBuilder().type(1).size(7, 5).paletteInside(palette).indices(IndexRun(35, 37, 5)));
    add("paletted8_flag80_short",
        TilBuilder().type(1).size(7, 5).paletteInside(palette).flag8(0x80).indices(
            IndexRun(12, 37, 5)));
    std::vector<std::uint16_t> pixels;
    pixels.reserve(15);
    // 15 values, one per pixel of the 5 x 3 picture, spread over the 16-bit range without wrapping
    // (i = 0 gives 31, i = 14 gives 61757), so no two pixels are equal.
    for (int i = 0; i < 15; ++i) pixels.push_back(static_cast<std::uint16_t>(i * 4409 + 31));
    add("direct16_5x3", TilBuilder().type(1).size(5, 3).pixels16(pixels));
    // The same picture as direct16_5x3, put through truncate(33).
    add("direct16_truncated", TilBuilder().type(1).size(5, 3).pixels16(pixels).truncate(33));

    // Type 3: row records, palette inside or in a palette file.
    add("rows_own_palette", TilBuilder()
                                .type(3)
                                .size(7, 4)
                                .paletteInside(palette)
                                .row(2, {1, 2})
                                .anchorRow(5, {3, 4, 5})
                                .row(9, IndexRun(9, 37, 5))
                                .row(0, {}));
    add("rows_spl_palette", TilBuilder()
                                .type(3)
                                .size(6, 3)
                                .paletteNumber(41)
                                .row(6, IndexRun(6, 37, 5))
                                .anchorRow(1, {7})
                                .rawRow(3, 0x8004, {1, 2}));
    // Records reversed, gaps between them and rowOffset(0xFFFFFFF0) are combined in one seed so
    // the reader meets all three at once.
    add("rows_reversed_gaps", TilBuilder()
                                  .type(3)
                                  .size(5, 3)
                                  .paletteInside(palette)
                                  .recordsReversed()
                                  .gapBetweenRecords(3)
                                  .row(1, {9})
                                  .row(4, {8, 7, 6})
                                  .rowOffset(0xFFFFFFF0));
    add("rows_flag2", TilBuilder()
                          .type(3)
                          .size(4, 2)
                          .flag16(2)
                          .paletteNumber(0)
                          .row(4, {1, 2, 3, 4})
                          .row(2, {5, 6}));
    // Two rows, 3 and 8 indices, put through truncate(40).
    add("rows_truncated", TilBuilder()
                              .type(3)
                              .size(8, 3)
                              .paletteInside(palette)
                              .row(3, IndexRun(3, 37, 5))
                              .row(8, IndexRun(8, 37, 5))
                              .truncate(40));

    // Other kinds and bare headers.
    add("type2_header", TilBuilder().type(2).size(3, 3));
    // Eleven .til seeds in all; RoundTripSeeds makes three of each.
    add("type3_header_only", TilBuilder().type(3).size(3, 2).truncate(26));
    return seeds;
}

// The names give the lengths: the whole palette file, its first 100 bytes, its first 8, and the
// file followed by its own first 500 bytes.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> PaletteSeeds() {
    const std::vector<std::uint8_t> file = PaletteFileBytes(SeedPalette());
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    seeds.emplace_back("exact_1032", file);
    seeds.emplace_back("short_100", std::vector<std::uint8_t>(file.begin(), file.begin() + 100));
    // The palette fuzzer describes a block as 8 unread bytes and then the palette, so these 8
    // bytes hold no palette bytes at all.
    seeds.emplace_back("filler_only", std::vector<std::uint8_t>(file.begin(), file.begin() + 8));
    std::vector<std::uint8_t> longer = file;
    longer.insert(longer.end(), file.begin(), file.begin() + 500);
    seeds.emplace_back("long_1532", longer);
    // A block at offset 40, given by the file's first four bytes as a .til file gives it.
    std::vector<std::uint8_t> at40(40, 0x11);
    // 40 as a 32-bit little-endian value, which is the offset the palette fuzzer reads from an
    // input's first four bytes. The rest of the 40 bytes stay 0x11.
    at40[0] = 40;
    at40[1] = at40[2] = at40[3] = 0;
    at40.insert(at40.end(), file.begin(), file.end());
    seeds.emplace_back("block_at_40", at40);
    return seeds;
}

// Pictures for the import: PNG files of every colour type and TGA files of every layout, small.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> PictureSeeds() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    std::vector<std::vector<std::uint8_t>> rgba, rgb, indices, grey;
    for (int y = 0; y < 5; ++y) {
        std::vector<std::uint8_t> a, b, c, g;
        for (int x = 0; x < 7; ++x) {
            // Wraps past 255: x = 6, y = 4 gives 276, stored as 20.
            const auto v = static_cast<std::uint8_t>(x * 40 + y * 9);
            // Alpha is 0 on the diagonal, 128 in column 3, and 255 elsewhere; (3, 3) is tested as
            // diagonal first, so it gets 0.
            a.insert(a.end(), {v, static_cast<std::uint8_t>(255 - v), 7,
                               static_cast<std::uint8_t>(x == y   ? 0
                                                         : x == 3 ? 128
                                                                  : 255)});
            b.insert(b.end(), {v, 3, static_cast<std::uint8_t>(v ^ 0x55)});
            // Indices 0 to 3, one for each of the four palette entries below.
            c.push_back(static_cast<std::uint8_t>((x + y) % 4));
            g.push_back(v);
        }
        rgba.push_back(a);
        rgb.push_back(b);
        indices.push_back(c);
        grey.push_back(g);
    }
    const std::vector<png_color> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {9, 9, 9}};
    seeds.emplace_back("png_rgba.png", PngBytes(7, 5, 8, PNG_COLOR_TYPE_RGB_ALPHA, rgba));
    seeds.emplace_back("png_rgb_interlaced.png",
                       PngBytes(7, 5, 8, PNG_COLOR_TYPE_RGB, rgb, {}, {}, true));
    seeds.emplace_back("png_indexed_trns.png",
                       PngBytes(7, 5, 8, PNG_COLOR_TYPE_PALETTE, indices, palette, {0, 200}));
    seeds.emplace_back("png_grey.png", PngBytes(7, 5, 8, PNG_COLOR_TYPE_GRAY, grey));
    // TGA: uncompressed 32-bit top-left, run-length 24-bit bottom-left, colour-mapped.
    std::vector<std::uint8_t> raw = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 5, 0, 32, 0x28};
    for (const auto& row : rgba) {
        for (std::size_t i = 0; i < row.size(); i += 4) {
            // The RGBA rows are reordered as TGA stores them: blue, green, red, alpha.
            raw.insert(raw.end(), {row[i + 2], row[i + 1], row[i], row[i + 3]});
        }
    }
    seeds.emplace_back("tga_raw32.tga", raw);
    // Type 10 is run-length true colour. Descriptor 0 stores the bottom row first.
    std::vector<std::uint8_t> rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 5, 0, 24, 0};
    // Header 0x86 is a run packet: the high bit marks a run, and 6 + 1 = 7 repeats of one pixel
    // (1, 2, y) fill a row.
    for (int y = 0; y < 5; ++y) rle.insert(rle.end(), {0x86, 1, 2, static_cast<std::uint8_t>(y)});
    seeds.emplace_back("tga_rle24.tga", rle);
    // Type 1 with a colour map: 4 entries from index 0, each 24 bits, followed by 8-bit indices
    // and the top row first.
    std::vector<std::uint8_t> mapped = {0, 1, 1, 0, 0, 4, 0, 24, 0, 0, 0, 0, 7, 0, 5, 0, 8, 0x20};
    // Each map entry is written blue, green, red.
    for (const png_color& c : palette) mapped.insert(mapped.end(), {c.blue, c.green, c.red});
    for (const auto& row : indices) mapped.insert(mapped.end(), row.begin(), row.end());
    seeds.emplace_back("tga_mapped.tga", mapped);
    return seeds;
}

// The .til seeds for the round trip: a first byte picks the alignment (0, 1 or 2).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> RoundTripSeeds() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds;
    for (const auto& [name, bytes] : TilSeeds()) {
        // Modes 0, 1 and 2 for each of the 11 .til seeds give 33 seeds, named with the suffix
        // _mode0, _mode1 and _mode2.
        for (std::uint8_t mode = 0; mode < 3; ++mode) {
            std::vector<std::uint8_t> seed = {mode};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            seeds.emplace_back(name + "_mode" + std::to_string(mode), seed);
        }
    }
    return seeds;
}

bool WriteSeeds(const fs::path& dir,
                const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& seeds) {
    // ec is tested only after create_directories, which sets it afresh. A failed remove_all shows
    // only if creating the directory then fails too.
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot create %s\n", dir.c_str());
        return false;
    }
    for (const auto& [name, bytes] : seeds) {
        // Stops at the first file that cannot be written; the files already written stay.
        if (!WriteFileBytes((dir / name).string(), bytes)) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).c_str());
            return false;
        }
    }
    return true;
}

// Copies the samples whose extension is `extension` (any case) into `dir`.
bool CopySamples(const fs::path& samples, const std::string& extension, const fs::path& dir) {
    std::error_code ec;
    // A missing samples folder is not an error: nothing is copied.
    if (!fs::is_directory(samples, ec)) return true;
    // If the folder cannot be listed, the iterator starts at its end and the loop copies nothing.
    for (const fs::directory_entry& entry : fs::directory_iterator(samples, ec)) {
        std::string ext = entry.path().extension().string();
        // Lower-cased before the comparison, so "KNIGHT.TIL" matches ".til".
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!entry.is_regular_file() || ext != extension) continue;
        // The "sample_" prefix keeps copies from replacing the generated seeds of the same folder.
        fs::copy_file(entry.path(), dir / ("sample_" + entry.path().filename().string()),
                      fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot copy %s\n", entry.path().c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: make_fuzz_seeds SEED_ROOT [SAMPLES_DIR] [--make-dir DIR]...\n");
        return 2;
    }
    // Every argument other than "--make-dir DIR" is taken as SAMPLES_DIR, the last one winning. A
    // trailing "--make-dir" with no DIR is also taken as SAMPLES_DIR.
    const fs::path root = argv[1];
    std::string samples;
    std::vector<fs::path> makeDirs;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--make-dir" && i + 1 < argc) {
            makeDirs.emplace_back(argv[++i]);
        } else {
            samples = arg;
        }
    }
    // The samples are copied after the seed folders are written, because WriteSeeds empties each
    // folder first and would delete earlier copies.
    const fs::path tilDir = root / "til_file";
    const fs::path paletteDir = root / "palette";
    if (!WriteSeeds(tilDir, TilSeeds()) || !WriteSeeds(paletteDir, PaletteSeeds())) return 1;
    if (!WriteSeeds(root / "picture_import", PictureSeeds()) ||
        !WriteSeeds(root / "til_round_trip", RoundTripSeeds())) {
        return 1;
    }
    if (!samples.empty() &&
        (!CopySamples(samples, ".til", tilDir) || !CopySamples(samples, ".spl", paletteDir))) {
        return 1;
    }
    for (const fs::path& dir : makeDirs) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        // Exit code 1 means a folder or file could not be made or copied; 2 means a usage error.
        if (ec) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot create %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
