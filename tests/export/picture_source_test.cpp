// Which buffer the writers read, and the words a refused picture is refused in: tilconv, the
// thumbnailer and the web module print these reasons as they stand.
#include "export/picture_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// One picture to select from: its type and sub, its size, how much buffer it has, and the refusal
// reason expected, if any.
struct SourceCase {
    const char* name;
    int type;
    int sub;
    int width;
    int height;
    std::uint64_t bufferBytes;  // of the buffer the kind reads; 0: none
    const char* refusal;        // nullptr: taken
};
// Lets googletest print a case by its name instead of its raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class SelectSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SelectSource, TakesTheKindsBufferOrSaysWhyNot) {
    const SourceCase& c = GetParam();
    TilImage image;
    image.type = c.type;
    image.sub = c.sub;
    image.imgX = c.width;
    image.imgY = c.height;
    // Type 3 pictures are read from indexCanvas and the other types from dataBuffer, so the
    // allocation goes where that kind reads.
    OwnedBuffer<std::uint8_t>& buffer = c.type == 3 ? image.indexCanvas : image.dataBuffer;
    if (c.bufferBytes > 0) {
        ASSERT_TRUE(buffer.Allocate(c.bufferBytes, true));
    }
    const Result<PictureSource> source = SelectPictureSource(image);
    if (c.refusal != nullptr) {
        EXPECT_FALSE(source.ok());
        EXPECT_EQ(source.code(), StatusCode::Refused);
        EXPECT_EQ(source.reason(), c.refusal);
        return;
    }
    ASSERT_TRUE(source.ok()) << source.reason();
    EXPECT_EQ(source->width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(source->height, static_cast<std::uint32_t>(c.height));
    // An empty picture with no buffer gets a null pixel pointer.
    EXPECT_EQ(source->pixels, c.bufferBytes > 0 ? buffer.data() : nullptr);
    // The source points at the image's own palette.
    EXPECT_EQ(source->palette, &image.palette);
}

// 7 by 5 is 35 pixels: 35 bytes at one byte each, 70 bytes for the two-byte Direct16 kind, so 35
// bytes for Direct16 is too little. A width of 0 needs no bytes, and -1 and 65536 fall outside
// 0..65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectSource,
    ::testing::Values(
        SourceCase{"Paletted8", 1, 1, 7, 5, 35, nullptr},
        SourceCase{"Direct16", 1, 0, 7, 5, 70, nullptr},
        SourceCase{"RowsFromTheCanvas", 3, 0, 7, 5, 35, nullptr},
        SourceCase{"EmptyNeedsNoBuffer", 1, 1, 0, 5, 0, nullptr},
        SourceCase{"Type2", 2, 0, 7, 5, 70, "the type and sub of the picture are not written"},
        SourceCase{"Type3Sub2", 3, 2, 7, 5, 70, "the type and sub of the picture are not written"},
        SourceCase{"NegativeWidth", 1, 1, -1, 5, 70, "the width or height is outside 0..65535"},
        SourceCase{"TallerThan16Bits", 3, 1, 1, 65536, 70,
                   "the width or height is outside 0..65535"},
        SourceCase{"NoBuffer", 1, 1, 7, 5, 0, "the decoded pixels do not cover the picture"},
        SourceCase{"Direct16HalfBuffer", 1, 0, 7, 5, 35,
                   "the decoded pixels do not cover the picture"}),
    [](const ::testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

}  // namespace
