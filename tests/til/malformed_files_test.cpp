// Malformed and hostile files: each row of the table is a .til file that is run through "Open..."
// on the scripted viewer (then the three alignment buttons and "Save..."), and through the decoders
// in every alignment mode followed by the conversion to TGA pixels. Every one must end without a
// fault, with the result, the message and the picture the row gives. Rows marked "found by
// fuzzing" are inputs the fuzz targets in fuzz/ turned up; the others are made by hand.
#include "support/malformed_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "export/picture_source.h"
#include "support/viewer_fixture.h"
#include "til/decode_fixture.h"
#include "til/palette.h"

namespace {

std::string TestName(const ::testing::TestParamInfo<MalformedFile>& info) {
    return info.param.name;
}

// The decoders in every alignment mode, each followed by the conversion to TGA pixels.
class MalformedFileDecode : public DecodeTest,
                            public ::testing::WithParamInterface<MalformedFile> {};

TEST_P(MalformedFileDecode, DecodesInEveryModeToTheExpectedPicture) {
    const MalformedFile& f = GetParam();
    // A palette file was loaded before a row-record file without its own palette is decoded; a
    // file whose palette block lies past its end keeps this one too.
    image.palette = DistinctPalette();
    Load(f.bytes);
    const std::vector<RowAlign> modes =
        image.type == kTypeRows
            ? std::vector<RowAlign>{RowAlign::Left, RowAlign::Offset, RowAlign::Right}
            : std::vector<RowAlign>{RowAlign::Offset};
    for (RowAlign mode : modes) {
        SCOPED_TRACE("mode " + std::string(AlignName(mode)));
        messages.boxes.clear();
        ASSERT_EQ(Decode(mode), f.result);
        const std::vector<std::string> want =
            f.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.message};
        EXPECT_EQ(MessageTexts(), want);
        if (f.result != 1) {
            EXPECT_EQ(display.tilSurface, nullptr);
            continue;
        }

        std::vector<std::uint8_t> bgr;
        const Status converted = ConvertToBgr(image, bgr, nullptr);
        ASSERT_TRUE(converted.ok()) << converted.reason();
        if (image.type == kTypeFlat && image.sub == 0) {
            EXPECT_EQ(bgr, f.bgr);
            continue;
        }
        ASSERT_EQ(static_cast<int>(f.indices.size()), image.imgY);
        std::vector<std::uint8_t> want_bgr;
        for (const std::string& row : f.indices) {
            ASSERT_EQ(static_cast<int>(row.size()), image.imgX);
            for (char c : row) {
                const Rgb colour =
                    PaletteColour(DistinctPalette(), static_cast<std::uint8_t>(c - '0'));
                want_bgr.insert(want_bgr.end(), {colour.b, colour.g, colour.r});
            }
        }
        EXPECT_EQ(bgr, want_bgr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedFileDecode, ::testing::ValuesIn(MalformedFiles()),
                         TestName);

// "Open..." on the scripted viewer, then the three alignment buttons and "Save...". A palette file
// "1.spl" lies beside the file, for the row-record files that name palette number 0.
class MalformedFileOpen : public ::testing::TestWithParam<MalformedFile> {
  protected:
    ViewerHarness v;
    TempDir dir;
};

TEST_P(MalformedFileOpen, OpensAndSavesWithoutFaultAsTheTableSays) {
    const MalformedFile& f = GetParam();
    const std::string til = dir.Write("malformed.til", f.bytes);
    ASSERT_TRUE(WritePaletteFile(dir.Path("1.spl"), DistinctPalette()));
    const std::string tga = dir.Path("malformed.tga");

    v.platform.QueueFileDialogAnswer(til);
    v.platform.PostCommand(ids::kFileOpen);
    v.platform.Post([&] {
        EXPECT_EQ(v.dialog.commands.display.loaded, f.result);
        std::vector<std::string> boxes;
        for (const std::string& line : v.platform.log) {
            if (line.rfind("msgbox ", 0) == 0) boxes.push_back(line.substr(7));
        }
        const std::vector<std::string> want =
            f.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.message};
        EXPECT_EQ(boxes, want);
    });
    for (int button : {ids::kAlignLeftButton, ids::kAlignRightButton, ids::kAlignOffsetButton}) {
        v.platform.PostCommand(button);
        v.platform.Post([&] { EXPECT_EQ(v.dialog.commands.display.loaded, f.result); });
    }
    if (f.result == 1) {
        v.platform.QueueFileDialogAnswer(tga);
        v.platform.PostCommand(ids::kFileSave);
    }
    v.Run();

    if (f.result == 1) {
        const TilImage& image = v.dialog.commands.tilImage;
        const std::vector<std::uint8_t> saved = ReadFileBytes(tga);
        EXPECT_EQ(saved.size(), 18 + 3 * static_cast<std::size_t>(image.imgX) *
                                         static_cast<std::size_t>(image.imgY));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedFileOpen, ::testing::ValuesIn(MalformedFiles()), TestName);

// Palette blocks at offsets that no file reaches, the largest ones included: the offset of the
// entries (block offset + 8) must not wrap around to the start of the file. Found by fuzzing:
// an offset of 2^64 - 1 read the entries from offset 7.
TEST(MalformedPaletteBlock, OffsetsPastEveryFileLeaveThePaletteAsItWas) {
    TempDir dir;
    const Palette inFile = DistinctPalette();
    const std::string path = dir.Write("block.spl", PaletteFileBytes(inFile));
    const Palette before = UniformPalette({9, 8, 7});
    for (std::uint64_t offset : {std::uint64_t{0xFFFFFFF8}, std::uint64_t{1032},
                                 std::numeric_limits<std::uint64_t>::max() - 8,
                                 std::numeric_limits<std::uint64_t>::max() - 7,
                                 std::numeric_limits<std::uint64_t>::max()}) {
        SCOPED_TRACE(offset);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        Palette palette = before;
        ReadPaletteBlock(file, offset, palette);
        std::fclose(file);
        EXPECT_EQ(palette, before);
    }
    // The control: the block at 0 is read.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    Palette palette = before;
    ReadPaletteBlock(file, 0, palette);
    std::fclose(file);
    EXPECT_EQ(palette, inFile);
}

}  // namespace
