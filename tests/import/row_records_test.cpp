// The row records an import writes against a template: a row whose covered cells are the ones its
// original covered keeps the original's place in every alignment, whatever its colours; a row
// whose covered length changed is placed as the alignment says; and rows that share a record in
// the original (or whose records overlap) share it in the file made, so a tiny original cannot
// make a huge file.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "import/import_picture.h"
#include "import/original_target.h"
#include "support/til_builder.h"
#include "til/decoders.h"

namespace {

const Palette kPalette = DistinctPalette();

// The template of a .til file, its rows placed in `alignMode`.
TilTemplate TemplateOf(const std::vector<std::uint8_t>& bytes, RowAlign alignMode) {
    TempDir dir;
    const std::string path = dir.Write("template.til", bytes);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    TemplateRead read = ReadTilTemplate(file, static_cast<std::int64_t>(bytes.size()), alignMode);
    std::fclose(file);
    EXPECT_TRUE(read.ok()) << read.reason();
    if (!read) return {};
    return read.Take();
}

// A picture of palette indices, -1 for a transparent cell.
Picture PictureOf(std::uint32_t width, const std::vector<int>& cells) {
    Picture p;
    p.width = width;
    p.height = static_cast<std::uint32_t>(cells.size() / width);
    for (int index : cells) {
        const Rgb c = PaletteColour(kPalette, static_cast<std::uint8_t>(index < 0 ? 0 : index));
        p.rgba.insert(p.rgba.end(),
                      {c.r, c.g, c.b, static_cast<std::uint8_t>(index < 0 ? 0 : 255)});
    }
    return p;
}

// What the template shows: each cell's index, or -1 where no row covers it.
std::vector<int> Shown(const TilTemplate& t) {
    std::vector<int> out;
    for (std::uint64_t i = 0; i < t.CellCount(); ++i) {
        out.push_back(t.covered[i] != 0 ? t.cells[i] : -1);
    }
    return out;
}

ImportResult Import(const Picture& picture, const TilTemplate& tmpl, RowAlign alignMode) {
    ImportTarget target;
    TargetFromTemplate(tmpl, &target);
    target.palette = kPalette;
    target.alignMode = alignMode;
    return ImportPicture(picture, target, {});
}

// ---- Where an edited row goes.

// An 8-wide sprite whose first row ({1, 2, 3}, six columns from the right edge) lands at column 2,
// 0 or 5 as the alignment is offset, left or right; the picture changes only that row.
struct PlaceCase {
    const char* name;
    RowAlign alignMode;
    std::vector<int> row;  // the picture's first row: an index, or -1 for a transparent cell
    std::uint16_t startFromRight;
    std::vector<std::uint8_t> indices;  // the record written for it
};

const PlaceCase kPlaceCases[] = {
    {"LeftRecoloured", RowAlign::Left, {3, 3, 1, -1, -1, -1, -1, -1}, 6, {3, 3, 1}},
    {"LeftLengthened", RowAlign::Left, {1, 2, 3, 4, -1, -1, -1, -1}, 8, {1, 2, 3, 4}},
    {"LeftShortened", RowAlign::Left, {1, 2, -1, -1, -1, -1, -1, -1}, 8, {1, 2}},
    {"OffsetRecoloured", RowAlign::Offset, {-1, -1, 3, 3, 1, -1, -1, -1}, 6, {3, 3, 1}},
    {"OffsetLengthened", RowAlign::Offset, {-1, -1, 1, 2, 3, 4, -1, -1}, 6, {1, 2, 3, 4}},
    {"OffsetShortened", RowAlign::Offset, {-1, -1, -1, 2, 3, -1, -1, -1}, 5, {2, 3}},
    {"OffsetMoved", RowAlign::Offset, {-1, -1, -1, 1, 2, 3, -1, -1}, 5, {1, 2, 3}},
    {"RightRecoloured", RowAlign::Right, {-1, -1, -1, -1, -1, 3, 3, 1}, 6, {3, 3, 1}},
    {"RightLengthened", RowAlign::Right, {-1, -1, -1, -1, 1, 2, 3, 4}, 4, {1, 2, 3, 4}},
    {"RightShortened", RowAlign::Right, {-1, -1, -1, -1, -1, -1, 2, 3}, 2, {2, 3}},
};

// The sprite of either kind, its first row given.
std::vector<std::uint8_t> Sprite(bool ownPalette, std::uint16_t startFromRight,
                                 const std::vector<std::uint8_t>& first) {
    TilBuilder builder;
    builder.type(3).size(8, 4);
    if (ownPalette) {
        builder.paletteInside(kPalette);
    } else {
        builder.paletteNumber(6);
    }
    return builder.row(startFromRight, first)
        .row(7, {4, 5})
        .anchorRow(5, {1, 1, 1, 1})
        .row(8, {2, 3})
        .Bytes();
}

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class ImportRowPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ImportRowPlace, AnEditedRowKeepsItsPlaceUnlessItsLengthChanged) {
    const PlaceCase& c = GetParam();
    for (bool ownPalette : {true, false}) {
        SCOPED_TRACE(ownPalette ? "palette inside" : "palette file");
        const TilTemplate tmpl = TemplateOf(Sprite(ownPalette, 6, {1, 2, 3}), c.alignMode);
        std::vector<int> cells = Shown(tmpl);
        std::copy(c.row.begin(), c.row.end(), cells.begin());
        const ImportResult made = Import(PictureOf(8, cells), tmpl, c.alignMode);
        ASSERT_TRUE(made.ok()) << made.reason();
        EXPECT_EQ(made->rowsChanged, 1u);
        // The whole file: the other rows as they were, the first row's record as expected.
        EXPECT_EQ(made->bytes, Sprite(ownPalette, c.startFromRight, c.indices));
        // And it shows the picture in the alignment it was made in.
        EXPECT_EQ(Shown(TemplateOf(made->bytes, c.alignMode)), cells);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportRowPlace, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Rows that share records.

// A sprite `width` wide whose rows all point at one record of `count` indices, its first row
// excepted, which points into that record's own indices: an overlapping record of 2 indices,
// `width` columns from the right edge. The table, the record, then the palette block.
std::vector<std::uint8_t> SharedRecords(std::uint16_t width, std::uint16_t height,
                                        std::uint16_t count) {
    std::vector<std::uint8_t> bytes(26 + 4u * height, 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    put16(0, 3);  // type
    put16(2, height);
    put16(4, width);
    put16(20, 1);  // the palette is inside
    const std::uint32_t record = 4u * height;
    for (std::uint16_t y = 0; y < height; ++y) put32(26 + 4u * y, y == 0 ? record + 6 : record);
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                  static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
    for (std::uint16_t k = 0; k < count; ++k)
        bytes.push_back(static_cast<std::uint8_t>(1 + k % 200));
    // Indices 2 to 5 are row 0's head.
    put16(26 + record + 6, width);
    put16(26 + record + 8, 2);
    put32(22, static_cast<std::uint32_t>(bytes.size()));
    bytes.resize(bytes.size() + 8, 0xEE);
    bytes.insert(bytes.end(), kPalette.begin(), kPalette.end());
    return bytes;
}

TEST(ImportSharedRecords, RowsThatShareARecordShareItInTheFileMade) {
    struct Case {
        const char* name;
        std::uint16_t width, height, count;
    };
    const Case cases[] = {
        {"one column", 1, 300, 30000},
        {"seven columns", 7, 200, 12000},
        {"records inside the picture", 9, 50, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = SharedRecords(c.width, c.height, c.count);
        for (RowAlign alignMode : {RowAlign::Left, RowAlign::Offset, RowAlign::Right}) {
            SCOPED_TRACE(AlignName(alignMode));
            const TilTemplate tmpl = TemplateOf(bytes, alignMode);
            const std::vector<int> cells = Shown(tmpl);
            // Unchanged: the file made is the original, byte for byte.
            const ImportResult same = Import(PictureOf(c.width, cells), tmpl, alignMode);
            ASSERT_TRUE(same.ok()) << same.reason();
            EXPECT_EQ(same->rowsChanged, 0u);
            EXPECT_EQ(same->bytes.size(), bytes.size());
            EXPECT_EQ(same->bytes, bytes);
            // One row recoloured: the others still share one copy of the record.
            std::vector<int> edited = cells;
            const std::size_t last = (std::size_t{c.height} - 1) * c.width;
            for (std::size_t x = 0; x < c.width; ++x) {
                if (edited[last + x] >= 0) edited[last + x] = 250;
            }
            const ImportResult changed = Import(PictureOf(c.width, edited), tmpl, alignMode);
            ASSERT_TRUE(changed.ok()) << changed.reason();
            EXPECT_EQ(changed->rowsChanged, 1u);
            EXPECT_LE(changed->bytes.size(), bytes.size() + 4 + c.width);
            EXPECT_EQ(Shown(TemplateOf(changed->bytes, alignMode)), edited);
        }
    }
}

}  // namespace
