// Writes the .til files (and the palette files they name) that the Python package's tests read:
// every kind, with anchored rows, rows clipped at either edge, empty rows, rows past the end of
// the file, duplicate palette colours, records out of order, a file cut short and an odd-sized,
// asymmetric picture, so that a swapped channel, a flipped row or a misplaced row shows.
//
//   python_test_fixtures FOLDER
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "til/til_file_builder.h"

namespace fs = std::filesystem;

namespace {

// Red rises with the index, green falls, blue is a third pattern; entries 9 and 5 are the same
// colour, as are 17 and 33, so a writer that picks an index by colour alone picks wrongly.
Palette TestPalette(int seed) {
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<std::uint8_t>(i * 7 + seed);
        palette[4 * i + 1] = static_cast<std::uint8_t>(255 - i * 3);
        palette[4 * i + 2] = static_cast<std::uint8_t>((i * 13 + seed * 5) % 256);
        palette[4 * i + 3] = static_cast<std::uint8_t>(i ^ 0x5A);
    }
    for (int c = 0; c < 3; ++c) {
        palette[4 * 9 + c] = palette[4 * 5 + c];
        palette[4 * 33 + c] = palette[4 * 17 + c];
    }
    return palette;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: python_test_fixtures FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code code;
    fs::create_directories(folder, code);
    bool ok = true;
    auto write = [&](const std::string& name, const TilBuilder& builder) {
        ok = builder.WriteTo((folder / name).string()) && ok;
    };
    const Palette palette = TestPalette(1);

    // Type 1 sub 1: 7 x 5 indices, both duplicate colours in use.
    std::vector<std::uint8_t> flat = IndexRun(35, 11, 3);
    flat[0] = 5;
    flat[1] = 9;
    flat[34] = 33;
    write("paletted_7x5.til", TilBuilder().type(1).size(7, 5).paletteInside(palette).indices(flat));
    write("paletted_flag80.til", TilBuilder()
                                     .type(1)
                                     .size(3, 4)
                                     .paletteInside(TestPalette(2))
                                     .flag8(0x80)
                                     .indices(IndexRun(12, 29, 0)));
    // A file whose pixel data ends early: the missing pixels read as 0.
    write("paletted_short.til", TilBuilder()
                                    .type(1)
                                    .size(6, 3)
                                    .paletteInside(palette)
                                    .indices(IndexRun(18, 5, 1))
                                    .truncate(26 + 10));

    // Type 1 sub 0: the values whose widening the viewer defines, and a spread of others.
    std::vector<std::uint16_t> values = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F};
    for (int i = 0; i < 30; ++i) values.push_back(static_cast<std::uint16_t>(i * 2203 + 17));
    write("rgb565_7x5.til", TilBuilder().type(1).size(7, 5).pixels16(values));

    // Type 3 sub 1: a row for each case a placement can meet.
    write("sprite_rows.til", TilBuilder()
                                 .type(3)
                                 .size(9, 8)
                                 .paletteInside(palette)
                                 .row(7, {1, 2, 3, 4})     // inside
                                 .anchorRow(3, {5, 9, 6})  // anchored: placed alike in all modes
                                 .row(12, IndexRun(6, 3, 40))  // starts left of column 0
                                 .row(2, IndexRun(5, 7, 60))   // reaches past the right edge
                                 .row(0, {})                   // empty
                                 .row(9, IndexRun(9, 1, 100))  // the whole row
                                 .row(4, {17, 33})             // duplicate colours
                                 .anchorRow(9, {0, 7, 0}));    // index 0 covered
    // Every covered cell shows a non-zero index, so index 0 can mark the uncovered cells.
    write("sprite_transparent.til", TilBuilder()
                                        .type(3)
                                        .size(6, 4)
                                        .paletteInside(palette)
                                        .row(4, {1, 2})
                                        .row(0, {})
                                        .anchorRow(6, {3, 4, 5, 6, 7, 8})
                                        .row(2, {9}));
    // Records stored bottom row first with filler between them, and a row past the end.
    write("sprite_reversed.til", TilBuilder()
                                     .type(3)
                                     .size(5, 4)
                                     .paletteInside(TestPalette(3))
                                     .recordsReversed()
                                     .gapBetweenRecords(3)
                                     .row(1, {9})
                                     .row(4, {8, 7, 6})
                                     .rowOffset(0x7FFFFFF0)
                                     .row(5, {1, 2, 3, 4, 5}));

    // Type 3 sub 0: colours from 42.spl beside the file.
    write("sprite_spl.til", TilBuilder()
                                .type(3)
                                .size(6, 5)
                                .paletteNumber(41)
                                .row(6, IndexRun(6, 9, 2))
                                .anchorRow(1, {7})
                                .row(3, {5, 9})
                                .row(0, {})
                                .rawRow(3, 0x8002, {1, 2}));
    ok = WriteFileBytes((folder / "42.spl").string(), PaletteFileBytes(TestPalette(4))) && ok;
    // Its palette file is missing: 1000.spl does not exist.
    write("sprite_spl_missing.til",
          TilBuilder().type(3).size(4, 2).paletteNumber(999).row(4, {1, 2, 3, 4}).row(2, {5, 6}));

    if (!ok) {
        std::fprintf(stderr, "python_test_fixtures: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
