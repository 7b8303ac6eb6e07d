/*
 * Builds named fixture sets, each a list of a name and its bytes. They hold .til files made with
 * TilBuilder, .spl palette files kept in the same set as the .til files that name them, PNG and
 * TGA pictures, and derived seeds. RoundTripSeeds puts a mode byte before each TilSeeds file.
 * TemplateSeeds joins every .til template with every picture behind a four-byte length.
 */
#include "support/fixture_sets.h"

#include "support/png_bytes.h"
#include "support/test_palettes.h"
#include "support/til_file_builder.h"

namespace {

// Adds builder's bytes under name.
void Add(FixtureSet& set, const std::string& name, const TilBuilder& builder) {
    set.emplace_back(name, builder.Bytes());
}

}  // namespace

// Fixtures built with DuplicatesPalette, plus an .spl file for one palette number and none for
// another.
FixtureSet PythonFixtures() {
    FixtureSet set;
    const Palette palette = DuplicatesPalette(1);

    // Type 1 sub 1: 7 x 5 indices, both duplicate colours in use.
    std::vector<std::uint8_t> flat = IndexRun(35, 11, 3);
    // Indices 5, 9 and 33 replace the first two and the last of the 35 cells of the 7 x 5 picture.
    flat[0] = 5;
    flat[1] = 9;
    flat[34] = 33;
    Add(set, "paletted_7x5.til",
        TilBuilder().type(1).size(7, 5).paletteInside(palette).indices(flat));
    Add(set, "paletted_flag80.til",
        TilBuilder()
            .type(1)
            .size(3, 4)
            .paletteInside(DuplicatesPalette(2))
            .flag8(0x80)
            .indices(IndexRun(12, 29, 0)));
    // A file whose pixel data ends early: the missing pixels read as 0.
    Add(set, "paletted_short.til",
        TilBuilder()
            .type(1)
            .size(6, 3)
            .paletteInside(palette)
            .indices(IndexRun(18, 5, 1))
            .truncate(26 + 10));

    // Type 1 sub 0: the values whose widening the viewer defines, and a spread of others.
    std::vector<std::uint16_t> values = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F};
    // Thirty values from 17 in steps of 2203, up to 63904, join the five above to fill the 35
    // pixels.
    for (int i = 0; i < 30; ++i) values.push_back(static_cast<std::uint16_t>(i * 2203 + 17));
    Add(set, "rgb565_7x5.til", TilBuilder().type(1).size(7, 5).pixels16(values));

    // Type 3 sub 1: a row for each case a placement can meet.
    Add(set, "sprite_rows.til",
        TilBuilder()
            .type(3)
            .size(9, 8)
            .paletteInside(palette)
            .row(7, {1, 2, 3, 4})         // inside
            .anchorRow(3, {5, 9, 6})      // anchored: alike in all modes
            .row(12, IndexRun(6, 3, 40))  // starts left of column 0
            .row(2, IndexRun(5, 7, 60))   // reaches past the right edge
            .row(0, {})                   // empty
            .row(9, IndexRun(9, 1, 100))  // the whole row
            .row(4, {17, 33})             // duplicate colours
            .anchorRow(9, {0, 7, 0}));    // index 0 covered
    // Every covered cell shows a non-zero index, so index 0 can mark the uncovered cells.
    Add(set, "sprite_transparent.til",
        TilBuilder()
            .type(3)
            .size(6, 4)
            .paletteInside(palette)
            .row(4, {1, 2})
            .row(0, {})
            .anchorRow(6, {3, 4, 5, 6, 7, 8})
            .row(2, {9}));
    // Records stored bottom row first with filler between them, and a row past the end.
    Add(set, "sprite_reversed.til",
        TilBuilder()
            .type(3)
            .size(5, 4)
            .paletteInside(DuplicatesPalette(3))
            .recordsReversed()
            .gapBetweenRecords(3)
            .row(1, {9})
            .row(4, {8, 7, 6})
            .rowOffset(0x7FFFFFF0)
            .row(5, {1, 2, 3, 4, 5}));

    // Type 3 sub 0: colours from 42.spl beside the file.
    Add(set, "sprite_spl.til",
        TilBuilder()
            .type(3)
            .size(6, 5)
            .paletteNumber(41)
            .row(6, IndexRun(6, 9, 2))
            .anchorRow(1, {7})
            .row(3, {5, 9})
            .row(0, {})
            .rawRow(3, 0x8002, {1, 2}));
    // The palette file sprite_spl.til looks for, its own entry with bytes from PaletteFileBytes.
    set.emplace_back("42.spl", PaletteFileBytes(DuplicatesPalette(4)));
    // Its palette file is missing: 1000.spl does not exist.
    Add(set, "sprite_spl_missing.til",
        TilBuilder().type(3).size(4, 2).paletteNumber(999).row(4, {1, 2, 3, 4}).row(2, {5, 6}));
    return set;
}

FixtureSet PluginFixtures() {
    FixtureSet set;
    const Palette palette = DistinctPalette();
    std::vector<std::uint16_t> pixels = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F};
    // i runs from 5 to 34, so the list reaches 35 = 7 x 5 values; the cast keeps the low 16 bits,
    // so from i = 15 (66166, kept as 630) the values wrap.
    for (int i = 5; i < 35; ++i) pixels.push_back(static_cast<std::uint16_t>(i * 4409 + 31));

    Add(set, "paletted_7x5.til",
        TilBuilder().type(1).size(7, 5).paletteInside(palette).indices(IndexRun(35, 37, 5)));
    Add(set, "paletted_flag80_7x5.til",
        TilBuilder().type(1).size(7, 5).paletteInside(palette).flag8(0x80).indices(
            IndexRun(35, 11, 200)));
    Add(set, "direct16_7x5.til", TilBuilder().type(1).size(7, 5).pixels16(pixels));
    // Heights of 10 and 11 (and the 3 of a sprite below): their first bytes are a TGA file's.
    Add(set, "paletted_4x10.til",
        TilBuilder().type(1).size(4, 10).paletteInside(palette).indices(IndexRun(40, 29, 3)));
    // The first 33 of those 35 values, exactly 3 x 11 pixels.
    Add(set, "direct16_3x11.til",
        TilBuilder().type(1).size(3, 11).pixels16(
            std::vector<std::uint16_t>(pixels.begin(), pixels.begin() + 33)));
    // The file ends inside the eighth pixel: the rest reads as 0, as the viewer reads it.
    Add(set, "direct16_cut_7x5.til", TilBuilder().type(1).size(7, 5).pixels16(pixels).truncate(41));
    // Covered cells use index 0 (rows 1 and 4), so the uncovered ones need another index.
    Add(set, "sprite_7x5.til",
        TilBuilder()
            .type(3)
            .size(7, 5)
            .paletteInside(palette)
            .row(2, {1, 2})
            .anchorRow(5, {0, 3, 4})
            .row(9, IndexRun(9, 23, 40))
            .row(0, {})
            .row(3, {7, 0, 8}));
    Add(set, "sprite_no_zero_7x3.til",
        TilBuilder()
            .type(3)
            .size(7, 3)
            .paletteInside(palette)
            .row(3, {1, 2, 3})
            .row(7, IndexRun(7, 9, 60))
            .row(4, {250}));
    Add(set, "sprite_reversed_5x4.til",
        TilBuilder()
            .type(3)
            .size(5, 4)
            .paletteInside(palette)
            .recordsReversed()
            .gapBetweenRecords(3)
            .row(1, {9})
            .row(4, {8, 7, 6})
            .rawRow(2, 0x8002, {5, 4})
            .row(6, IndexRun(6, 3, 100)));
    // Both rows cover all four columns, so no cell is left uncovered, and indices 0 to 7 each
    // appear once.
    Add(set, "sprite_full_4x2.til",
        TilBuilder()
            .type(3)
            .size(4, 2)
            .paletteInside(palette)
            .row(4, {0, 1, 2, 3})
            .row(4, {4, 5, 6, 7}));
    // Every index is in use and some cells are not covered.
    Add(set, "sprite_every_index_256x2.til",
        TilBuilder()
            .type(3)
            .size(256, 2)
            .paletteInside(palette)
            .row(256, IndexRun(256))
            .row(1, {9}));
    // Its palette lies in 42.spl beside it, whose colours differ from any palette block's.
    Add(set, "sprite_spl_6x4.til",
        TilBuilder()
            .type(3)
            .size(6, 4)
            .paletteNumber(41)
            .row(6, IndexRun(6, 31, 3))
            .anchorRow(1, {7})
            .row(4, {0, 1})
            .row(0, {2, 3}));
    set.emplace_back("42.spl", PaletteFileBytes(ReversedPalette()));
    return set;
}

// Seeds of .til files: stored pixels and row records, each with truncated or irregular variants,
// then two bare headers.
FixtureSet TilSeeds() {
    const Palette palette = DistinctPalette();
    FixtureSet seeds;

    // Type 1: every pixel stored.
    Add(seeds, "paletted8_7x5",
        TilBuilder().type(1).size(7, 5).paletteInside(palette).indices(IndexRun(35, 37, 5)));
    // Only 12 of the 35 indices are given, so the pixel data ends early.
    Add(seeds, "paletted8_flag80_short",
        TilBuilder().type(1).size(7, 5).paletteInside(palette).flag8(0x80).indices(
            IndexRun(12, 37, 5)));
    std::vector<std::uint16_t> pixels;
    pixels.reserve(15);
    // Fifteen values for 5 x 3, from 31 in steps of 4409 up to 61757, none wrapping.
    for (int i = 0; i < 15; ++i) pixels.push_back(static_cast<std::uint16_t>(i * 4409 + 31));
    Add(seeds, "direct16_5x3", TilBuilder().type(1).size(5, 3).pixels16(pixels));
    Add(seeds, "direct16_truncated", TilBuilder().type(1).size(5, 3).pixels16(pixels).truncate(33));

    // Type 3: row records, palette inside or in a palette file.
    Add(seeds, "rows_own_palette",
        TilBuilder()
            .type(3)
            .size(7, 4)
            .paletteInside(palette)
            .row(2, {1, 2})
            .anchorRow(5, {3, 4, 5})
            .row(9, IndexRun(9, 37, 5))
            .row(0, {}));
    Add(seeds, "rows_spl_palette",
        TilBuilder()
            .type(3)
            .size(6, 3)
            .paletteNumber(41)
            .row(6, IndexRun(6, 37, 5))
            .anchorRow(1, {7})
            .rawRow(3, 0x8004, {1, 2}));
    Add(seeds, "rows_reversed_gaps",
        TilBuilder()
            .type(3)
            .size(5, 3)
            .paletteInside(palette)
            .recordsReversed()
            .gapBetweenRecords(3)
            .row(1, {9})
            .row(4, {8, 7, 6})
            .rowOffset(0xFFFFFFF0));
    Add(seeds, "rows_flag2",
        TilBuilder()
            .type(3)
            .size(4, 2)
            .flag16(2)
            .paletteNumber(0)
            .row(4, {1, 2, 3, 4})
            .row(2, {5, 6}));
    Add(seeds, "rows_truncated",
        TilBuilder()
            .type(3)
            .size(8, 3)
            .paletteInside(palette)
            .row(3, IndexRun(3, 37, 5))
            .row(8, IndexRun(8, 37, 5))
            .truncate(40));

    // Other kinds and bare headers.
    Add(seeds, "type2_header", TilBuilder().type(2).size(3, 3));
    Add(seeds, "type3_header_only", TilBuilder().type(3).size(3, 2).truncate(26));
    return seeds;
}

// Palette-file seeds: the whole file, cut to 100 bytes and to 8, longer by its first 500 bytes,
// and placed after a 40-byte lead.
FixtureSet PaletteSeeds() {
    // Every palette seed is a slice or extension of this one file.
    const std::vector<std::uint8_t> file = PaletteFileBytes(DistinctPalette());
    FixtureSet seeds;
    seeds.emplace_back("exact_1032", file);
    seeds.emplace_back("short_100", std::vector<std::uint8_t>(file.begin(), file.begin() + 100));
    seeds.emplace_back("filler_only", std::vector<std::uint8_t>(file.begin(), file.begin() + 8));
    std::vector<std::uint8_t> longer = file;
    longer.insert(longer.end(), file.begin(), file.begin() + 500);
    seeds.emplace_back("long_1532", longer);
    // A block at offset 40, given by the file's first four bytes as a .til file gives it.
    std::vector<std::uint8_t> at40(40, 0x11);
    // 40 as a little-endian 32-bit value in the first four bytes; the rest of the lead stays 0x11.
    at40[0] = 40;
    at40[1] = at40[2] = at40[3] = 0;
    // The palette file follows the 40-byte lead, so it begins at offset 40.
    at40.insert(at40.end(), file.begin(), file.end());
    seeds.emplace_back("block_at_40", at40);
    return seeds;
}

// Seven by five pictures: four PNG colour types from one pixel pattern, and three TGA files of
// different encodings.
FixtureSet PictureSeeds() {
    FixtureSet seeds;
    // Rows for each picture kind, built in one pass over the 7 x 5 grid.
    std::vector<std::vector<std::uint8_t>> rgba, rgb, indices, grey;
    for (int y = 0; y < 5; ++y) {
        std::vector<std::uint8_t> a, b, c, g;
        for (int x = 0; x < 7; ++x) {
            // v = 40x + 9y, which reaches 276, so the cast wraps the largest; e.g. x 6, y 4 gives
            // 276 - 256 = 20.
            const auto v = static_cast<std::uint8_t>(x * 40 + y * 9);
            // Alpha is 0 on the diagonal x == y, 128 elsewhere in column 3, and 255 everywhere
            // else.
            a.insert(a.end(), {v, static_cast<std::uint8_t>(255 - v), 7,
                               static_cast<std::uint8_t>(x == y   ? 0
                                                         : x == 3 ? 128
                                                                  : 255)});
            b.insert(b.end(), {v, 3, static_cast<std::uint8_t>(v ^ 0x55)});
            // Indices 0 to 3, one for each entry of the palette below.
            c.push_back(static_cast<std::uint8_t>((x + y) % 4));
            g.push_back(v);
        }
        rgba.push_back(a);
        rgb.push_back(b);
        indices.push_back(c);
        grey.push_back(g);
    }
    // Four palette entries, used by both the indexed PNG and the colour-mapped TGA.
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
            // TGA stores each pixel blue, green, red, alpha, so red and blue of every RGBA pixel
            // swap places.
            raw.insert(raw.end(), {row[i + 2], row[i + 1], row[i], row[i + 3]});
        }
    }
    seeds.emplace_back("tga_raw32.tga", raw);
    std::vector<std::uint8_t> rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 5, 0, 24, 0};
    // One four-byte packet per row, its last byte the row number.
    for (int y = 0; y < 5; ++y) rle.insert(rle.end(), {0x86, 1, 2, static_cast<std::uint8_t>(y)});
    seeds.emplace_back("tga_rle24.tga", rle);
    std::vector<std::uint8_t> mapped = {0, 1, 1, 0, 0, 4, 0, 24, 0, 0, 0, 0, 7, 0, 5, 0, 8, 0x20};
    // The colour map goes blue, green, red, as TGA stores colours, ahead of the 7 x 5 indices.
    for (const png_color& c : palette) mapped.insert(mapped.end(), {c.blue, c.green, c.red});
    for (const auto& row : indices) mapped.insert(mapped.end(), row.begin(), row.end());
    seeds.emplace_back("tga_mapped.tga", mapped);
    return seeds;
}

FixtureSet RoundTripSeeds() {
    FixtureSet seeds;
    for (const auto& [name, bytes] : TilSeeds()) {
        // Three copies of each seed, with a leading mode byte of 0, 1 and 2; e.g. rows_flag2
        // yields rows_flag2_mode0 to rows_flag2_mode2.
        for (std::uint8_t mode = 0; mode < 3; ++mode) {
            std::vector<std::uint8_t> seed = {mode};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            seeds.emplace_back(name + "_mode" + std::to_string(mode), seed);
        }
    }
    return seeds;
}

FixtureSet TemplateSeeds() {
    FixtureSet templates = TilSeeds();
    // A header claiming 16384 x 16384 with no pixel data behind it.
    templates.emplace_back("huge_header", TilBuilder().type(1).size(16384, 16384).flag8(0).Bytes());
    TilBuilder shared;
    // A 4 x 64 row-record template with a single record.
    shared.type(3).size(4, 64).paletteInside(DistinctPalette()).rawRow(4, 32767, {1, 2, 3, 4});
    // The other 63 rows each get the offset 4 * 64 = 256 instead of a record of their own.
    for (int y = 1; y < 64; ++y) shared.rowOffset(4 * 64);
    templates.emplace_back("shared_record", shared.Bytes());
    FixtureSet pictures = PictureSeeds();
    // 64 rows of 16 zero bytes: a 4 x 64 RGBA picture whose alpha is 0 everywhere, the size of
    // shared_record.
    const std::vector<std::vector<std::uint8_t>> clear(64, std::vector<std::uint8_t>(16, 0));
    pictures.emplace_back("clear_4x64.png", PngBytes(4, 64, 8, PNG_COLOR_TYPE_RGB_ALPHA, clear));
    FixtureSet seeds;
    // Every template is paired with every picture, so the seed count is the product of the two
    // list sizes.
    for (const auto& [tmplName, tmpl] : templates) {
        for (const auto& [pictureName, picture] : pictures) {
            std::vector<std::uint8_t> seed;
            // The template's length as four little-endian bytes marks where the template ends and
            // the picture begins; e.g. 300 bytes gives 2C 01 00 00.
            for (int s = 0; s < 32; s += 8) {
                seed.push_back(static_cast<std::uint8_t>(tmpl.size() >> s));
            }
            seed.insert(seed.end(), tmpl.begin(), tmpl.end());
            seed.insert(seed.end(), picture.begin(), picture.end());
            seeds.emplace_back(tmplName + "_" + pictureName, seed);
        }
    }
    return seeds;
}
