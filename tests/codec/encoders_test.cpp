// The encoders against the decoders: every file an encoder writes decodes to exactly the picture
// it was given, in the canonical layout, with the unread bytes zero or the template's.
#include "til/encoders.h"

#include <gtest/gtest.h>

#include "support/decode_til.h"
#include "support/til_builder.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/til_header.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads four bytes at `at` as one little-endian value, lowest byte first. The top byte is widened
// to 32 bits before its shift, so a byte of 0x80 or more lands in bit 31 without going through a
// signed int. The caller keeps `at + 3` inside `b`.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Two bytes at `at`, low byte first. For example, bytes 34 12 give 0x1234.
std::uint16_t U16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// An asymmetric 7 x 5 picture of indices.
Bytes Indices7x5() {
    Bytes out;
    // Because 29 is odd, i * 29 + 3 takes a different value mod 256 for each of the 35 pixels: 3,
    // 32, 61 and so on. A decoder that swapped width and height, or mirrored a row, would
    // therefore put a wrong index somewhere.
    for (int i = 0; i < 35; ++i) out.push_back(static_cast<std::uint8_t>((i * 29 + 3) % 256));
    return out;
}

TEST(Encoders, Paletted8DecodesBackInTheCanonicalLayout) {
    const Palette palette = DistinctPalette();
    const Bytes indices = Indices7x5();
    const TilEncoding encoded = EncodePaletted8(7, 5, indices, palette);
    ASSERT_TRUE(encoded.ok()) << encoded.reason();
    const Bytes& file = *encoded;
    // The expected size is a 26-byte header, then 7 * 5 one-byte pixels, then an 8-byte block
    // head, then 256 four-byte palette entries: 1094 bytes in all.
    ASSERT_EQ(file.size(), 26u + 35 + 8 + 1024);
    // The block offset at 22 is absolute from the file start: 26 + 35 = 61.
    EXPECT_EQ(U32(file, 22), 26u + 35) << "the palette block follows the pixels";
    // Byte 16 is skipped because it is the type-1 flag, which this kind sets non-zero. The other
    // header bytes from 6 to 21 are ones no template supplies here, so they must come out zero.
    for (std::size_t at : {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21}) {
        EXPECT_EQ(file[at], 0) << "header byte " << at;
    }
    // Bytes 61 to 68 are the 8-byte head of the palette block. The entries only begin after it.
    for (std::size_t at = 61; at < 69; ++at) EXPECT_EQ(file[at], 0) << "block byte " << at;
    // In the decoded result, type 1 with sub 1 is the kind that KindNames calls "paletted".
    const DecodedTil decoded = DecodeToPicture(file);
    ASSERT_EQ(decoded.loaded, 1);
    EXPECT_EQ(decoded.type, 1);
    EXPECT_EQ(decoded.sub, 1);
    EXPECT_EQ(decoded.imgX, 7);
    EXPECT_EQ(decoded.imgY, 5);
    EXPECT_EQ(decoded.pixels, indices);
    EXPECT_EQ(decoded.palette, palette);
}

// Direct 16-bit pixels carry no palette, so the file is just the header plus 2 bytes per pixel.
// Its type-1 flag at 16 must be 0 for it to decode as sub 0.
TEST(Encoders, Direct16StoresLowByteFirst) {
    std::vector<std::uint16_t> pixels;
    pixels.reserve(15);
    // Adding 0xF800 wraps mod 65536, so both bytes of each value vary. For example, i = 1 gives
    // 63488 + 4409 = 67897, which wraps to 2361.
    for (int i = 0; i < 15; ++i) pixels.push_back(static_cast<std::uint16_t>(i * 4409 + 0xF800));
    const TilEncoding encoded = EncodeDirect16(5, 3, pixels);
    ASSERT_TRUE(encoded.ok()) << encoded.reason();
    ASSERT_EQ(encoded->size(), 26u + 30);
    EXPECT_EQ((*encoded)[16], 0);
    const DecodedTil decoded = DecodeToPicture(*encoded);
    ASSERT_EQ(decoded.loaded, 1);
    EXPECT_EQ(decoded.sub, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The decoded pixel buffer keeps each 16-bit value as two bytes, low byte first, so
        // reading U16 at 2 * i gives back pixel i.
        EXPECT_EQ(U16(decoded.pixels, 2 * i), pixels[i]) << "pixel " << i;
    }
}

// Rows of every shape the format has: plain, anchored, clipped at either edge, empty.
std::vector<TilRowRecord> SpriteRows() {
    // Seven records, one for each row of the 7 x 7 pictures encoded below. The second field
    // carries kAnchorFlag next to a count that matches the number of indices. The refusal case
    // below shows that a count that disagrees with the indices is rejected.
    return {
        {4, 3, {1, 2, 3}},                 // columns 3..5 in mode 1
        {2, kAnchorFlag | 2, {4, 5}},      // anchored at column 5
        {9, 4, {6, 7, 8, 9}},              // starts left of column 0
        {1, 3, {10, 11, 12}},              // reaches past the right edge
        {0, 0, {}},                        // empty
        {7, kAnchorFlag | 0, {}},          // empty and anchored
        {7, 7, {0, 13, 0, 14, 0, 15, 0}},  // the whole row, index 0 among its pixels
    };
}

// `name` becomes the suffix of the instantiated test's name. `ownPalette` chooses between the two
// row encoders.
struct RowsCase {
    const char* name;
    bool ownPalette;
};
class EncodeRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(EncodeRows, RecordsFollowTheTableInRowOrderAndDecodeBack) {
    const Palette palette = DistinctPalette();
    const std::vector<TilRowRecord> rows = SpriteRows();
    // The palette-file kind stores the number 41 in place of a block offset.
    const TilEncoding encoded = GetParam().ownPalette ? EncodeRowsOwnPalette(7, 7, rows, palette)
                                                      : EncodeRowsSplPalette(7, 7, rows, 41);
    ASSERT_TRUE(encoded.ok()) << encoded.reason();
    const Bytes& file = *encoded;
    // The table, then each record where the one before it ends.
    std::uint32_t expected = 4 * 7;
    // Each table entry is measured from the end of the 26-byte header. The first record sits just
    // past the 28-byte table, and each later record starts 4 + count bytes after the one before.
    // Tracing the rows: 28, 35, 41, 49, 56, 60, 64, with the records ending at 75.
    for (std::size_t y = 0; y < rows.size(); ++y) {
        EXPECT_EQ(U32(file, 26 + 4 * y), expected) << "row " << y;
        EXPECT_EQ(U16(file, 26 + expected), rows[y].startFromRight);
        EXPECT_EQ(U16(file, 26 + expected + 2), rows[y].storedCount);
        expected += 4 + static_cast<std::uint32_t>(rows[y].indices.size());
    }
    // Turns the relative end back into an absolute one. With these rows that is 26 + 75 = 101.
    const std::size_t end = 26 + expected;
    if (GetParam().ownPalette) {
        EXPECT_EQ(U16(file, 20), 1);
        // Unlike the row table, the block offset at 22 is absolute, so here it equals `end` and
        // not `end - 26`.
        EXPECT_EQ(U32(file, 22), end);
        ASSERT_EQ(file.size(), end + 1032);
    } else {
        // A flag of 0 means the colours come from a palette file. Offset 22 then holds the stored
        // number, and nothing follows the last record.
        EXPECT_EQ(U16(file, 20), 0);
        EXPECT_EQ(U32(file, 22), 41u);
        ASSERT_EQ(file.size(), end);
    }
    // The same bytes are decoded under each alignment, so one encoding has to be correct for all
    // three placements. The decoded palette must equal `palette` in both kinds: the own-palette
    // file carries it in its block, and the other is handed it here.
    for (RowAlign mode : {RowAlign::Left, RowAlign::Offset, RowAlign::Right}) {
        SCOPED_TRACE("mode " + std::string(AlignName(mode)));
        const DecodedTil decoded = DecodeToPicture(file, mode, palette);
        ASSERT_EQ(decoded.loaded, 1);
        EXPECT_EQ(decoded.palette, palette);
        ASSERT_EQ(decoded.placement.size(), rows.size());
        for (std::size_t y = 0; y < rows.size(); ++y) {
            const TilRowRecord& row = rows[y];
            // RowStart gives the column at which the record's first index should land under this
            // mode. For an anchored or clipped row, that column may be negative or may reach past
            // 7.
            const std::int32_t start = RowStart(mode, 7, row.startFromRight, row.storedCount);
            EXPECT_EQ(decoded.placement[y].xStart, start) << "row " << y;
            EXPECT_EQ(decoded.placement[y].pixelCount, static_cast<int>(row.indices.size()));
            for (int x = 0; x < 7; ++x) {
                // k is the offset within the row, computed in 64 bits so that a start right of x
                // yields a negative k instead of wrapping.
                const std::int64_t k = x - start;
                // Cells outside the record, and any part of the record that falls off either edge,
                // must read as index 0. That is the same value as the explicit zeros in the last
                // row.
                const int want = k >= 0 && k < static_cast<std::int64_t>(row.indices.size())
                                     ? row.indices[static_cast<std::size_t>(k)]
                                     : 0;
                EXPECT_EQ(decoded.pixels[y * 7 + x], want) << "cell " << x << "," << y;
            }
        }
    }
}

// The lambda turns each case's `name` into the instantiated test's suffix, such as
// Kinds/EncodeRows.../OwnPalette.
INSTANTIATE_TEST_SUITE_P(Kinds, EncodeRows,
                         ::testing::Values(RowsCase{"OwnPalette", true},
                                           RowsCase{"SplPalette", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Encoders, TemplateBytesSurviveWhereNoReaderLooks) {
    TilFiller filler;
    for (std::size_t i = 0; i < filler.header.size(); ++i) {
        // 0xA0 + i gives every header position a distinct byte, so a byte copied to the wrong
        // place would show up.
        filler.header[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    filler.header[16] = 0x80;  // a type-1 palette flag that is non-zero but not 1
    for (std::size_t i = 0; i < 8; ++i)
        filler.paletteBlockHead[i] = static_cast<std::uint8_t>(i + 1);
    const Palette palette = DistinctPalette();  // fourth bytes 0xA5
    const TilEncoding flat = EncodePaletted8(7, 5, Indices7x5(), palette, filler);
    ASSERT_TRUE(flat.ok());
    // The encoder copies every byte from 6 to 21 from the template, including 0x80 at 16, which
    // still decodes as type 1, sub 1.
    for (std::size_t at = 6; at < 22; ++at) EXPECT_EQ((*flat)[at], filler.header[at]) << at;
    // The 8 template bytes fill the block head just after the 35 pixels.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ((*flat)[61 + i], i + 1);
    // Byte 72 is the fourth byte of palette entry 0. It comes from the palette itself, not the
    // template.
    EXPECT_EQ((*flat)[61 + 8 + 3], 0xA5);

    // A type-3 file that takes its palette from a palette file keeps its own flag value (any
    // value but 1 means the same), and a template flag of 1 cannot turn it into the other kind.
    filler.header[20] = 2;
    // Together with the byte before it, this forms a 16-bit flag of 2 at 20. For type 3, any value
    // other than 1 still means "palette file", so the encoder leaves it as it is.
    filler.header[21] = 0;
    EXPECT_EQ(U16(EncodeRowsSplPalette(7, 7, SpriteRows(), 0, filler).value(), 20), 2);
    // A template flag of exactly 1 would mark the file as carrying its own palette. The encoder
    // writes 0 instead, and the decoder agrees with sub 0.
    filler.header[20] = 1;
    const Bytes spl = EncodeRowsSplPalette(7, 7, SpriteRows(), 0, filler).value();
    EXPECT_EQ(U16(spl, 20), 0);
    EXPECT_EQ(DecodeToPicture(spl).sub, 0);
}

// Each call breaks one size rule: 34 bytes for 35 pixels, 36 values for 35 pixels, 7 records for a
// height of 6, and a count of 4 on a row that holds 3.
TEST(Encoders, InconsistentPicturesAreRefused) {
    const Palette palette = DistinctPalette();
    EXPECT_FALSE(EncodePaletted8(7, 5, Bytes(34), palette).ok());
    EXPECT_FALSE(EncodeDirect16(7, 5, std::vector<std::uint16_t>(36), {}).ok());
    EXPECT_FALSE(EncodeRowsOwnPalette(7, 6, SpriteRows(), palette).ok());
    std::vector<TilRowRecord> rows = SpriteRows();
    rows[0].storedCount = 4;  // says 4, holds 3
    const TilEncoding refused = EncodeRowsOwnPalette(7, 7, rows, palette);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.reason(), "row 0 says 4 pixels but holds 3");
}

// A width of zero still encodes, and the header keeps the height of 3. With no rows, the row file
// is only the 26-byte header: there is no table, and no block because the palette comes from a
// file.
TEST(Encoders, EmptyPicturesEncode) {
    const TilEncoding flat = EncodePaletted8(0, 3, {}, DistinctPalette());
    ASSERT_TRUE(flat.ok());
    EXPECT_EQ(DecodeToPicture(*flat).imgY, 3);
    const TilEncoding rows = EncodeRowsSplPalette(5, 0, {}, 3);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows->size(), 26u);
}

}  // namespace
