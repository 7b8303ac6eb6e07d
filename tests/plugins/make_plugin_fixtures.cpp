// Writes the generated .til files the plugin tests read through GdkPixbuf and Qt, one or more of
// every kind, with odd sizes and asymmetric pictures so that a swapped channel, a flipped row or a
// shifted column shows:
//
//   make_plugin_fixtures FOLDER
//
// The sprites cover the cases of transparency: cells no row covers beside covered cells that use
// index 0, beside none that do, every index in use, every cell covered; rows left of column 0 and
// past the right edge, anchored rows, records stored in reverse with gaps between them. A type-3
// sub-0 sprite comes with its numbered palette file. Heights of 3, 10 and 11 start the way a TGA
// file starts. The pictures are compared with what tilconv
// makes of the same files.
#include <cstdio>
#include <string>
#include <vector>

#include "support/til_builder.h"

namespace {

// The distinct palette read backwards: the colours of a palette file differ from any palette
// block's.
Palette ReversedPalette() {
    const Palette forward = DistinctPalette();
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 4; ++c) p[4 * i + c] = forward[4 * (255 - i) + c];
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_plugin_fixtures FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Palette palette = DistinctPalette();
    std::vector<std::uint16_t> pixels = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F};
    for (int i = 5; i < 35; ++i) pixels.push_back(static_cast<std::uint16_t>(i * 4409 + 31));
    std::vector<std::uint8_t> everyIndex = IndexRun(256);

    const std::vector<std::pair<std::string, TilBuilder>> files = {
        {"paletted_7x5.til",
         TilBuilder().type(1).size(7, 5).paletteInside(palette).indices(IndexRun(35, 37, 5))},
        {"paletted_flag80_7x5.til",
         TilBuilder().type(1).size(7, 5).paletteInside(palette).flag8(0x80).indices(
             IndexRun(35, 11, 200))},
        {"direct16_7x5.til", TilBuilder().type(1).size(7, 5).pixels16(pixels)},
        // Heights of 10 and 11 (and the 3 of a sprite below): their first bytes are a TGA file's.
        {"paletted_4x10.til",
         TilBuilder().type(1).size(4, 10).paletteInside(palette).indices(IndexRun(40, 29, 3))},
        {"direct16_3x11.til", TilBuilder().type(1).size(3, 11).pixels16(
                                  std::vector<std::uint16_t>(pixels.begin(), pixels.begin() + 33))},
        // The file ends inside the eighth pixel: the rest reads as 0, as the viewer reads it.
        {"direct16_cut_7x5.til", TilBuilder().type(1).size(7, 5).pixels16(pixels).truncate(41)},
        // Covered cells use index 0 (rows 1 and 4), so the uncovered ones need another index.
        {"sprite_7x5.til", TilBuilder()
                               .type(3)
                               .size(7, 5)
                               .paletteInside(palette)
                               .row(2, {1, 2})
                               .anchorRow(5, {0, 3, 4})
                               .row(9, IndexRun(9, 23, 40))
                               .row(0, {})
                               .row(3, {7, 0, 8})},
        {"sprite_no_zero_7x3.til", TilBuilder()
                                       .type(3)
                                       .size(7, 3)
                                       .paletteInside(palette)
                                       .row(3, {1, 2, 3})
                                       .row(7, IndexRun(7, 9, 60))
                                       .row(4, {250})},
        {"sprite_reversed_5x4.til",
         TilBuilder()
             .type(3)
             .size(5, 4)
             .paletteInside(palette)
             .recordsReversed()
             .gapBetweenRecords(3)
             .row(1, {9})
             .row(4, {8, 7, 6})
             .rawRow(2, 0x8002, {5, 4})
             .row(6, IndexRun(6, 3, 100))},
        {"sprite_full_4x2.til", TilBuilder()
                                    .type(3)
                                    .size(4, 2)
                                    .paletteInside(palette)
                                    .row(4, {0, 1, 2, 3})
                                    .row(4, {4, 5, 6, 7})},
        // Every index is in use and some cells are not covered.
        {"sprite_every_index_256x2.til",
         TilBuilder().type(3).size(256, 2).paletteInside(palette).row(256, everyIndex).row(1, {9})},
        // Its palette lies in 42.spl beside it.
        {"sprite_spl_6x4.til", TilBuilder()
                                   .type(3)
                                   .size(6, 4)
                                   .paletteNumber(41)
                                   .row(6, IndexRun(6, 31, 3))
                                   .anchorRow(1, {7})
                                   .row(4, {0, 1})
                                   .row(0, {2, 3})},
    };
    for (const auto& [name, builder] : files) {
        if (!builder.WriteTo(folder + "/" + name)) {
            std::fprintf(stderr, "make_plugin_fixtures: cannot write %s/%s\n", folder.c_str(),
                         name.c_str());
            return 1;
        }
    }
    if (!WritePaletteFile(folder + "/42.spl", ReversedPalette())) {
        std::fprintf(stderr, "make_plugin_fixtures: cannot write %s/42.spl\n", folder.c_str());
        return 1;
    }
    return 0;
}
