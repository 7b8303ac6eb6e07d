// The format plugins' signature test and their decode as a table: which files a plugin claims by
// their content, which pictures it refuses from the header alone, and where the palette file of a
// sprite is looked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugins/common/plugin_picture.h"
#include "plugins/common/til_signature.h"
#include "support/til_builder.h"

namespace {

// Pads the bytes with zeros or cuts them to the given length, 40 by default, so a foreign
// signature is refused for its content rather than for being short.
std::vector<std::uint8_t> Prefix(std::vector<std::uint8_t> bytes, std::size_t length = 40) {
    bytes.resize(length, 0);
    return bytes;
}

struct SignatureCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // A case carries two expectations because the plugin tests the whole file when its length is
    // known, but sees only the first bytes when reading a stream.
    bool claimedWithLength;  // the file's length known (a file)
    bool claimedAsStream;    // the first bytes only
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }

std::vector<SignatureCase> SignatureCases() {
    const Palette palette = DistinctPalette();
    // 35 entries fill the 7 x 5 pictures below exactly, with one index or one pixel value for
    // every cell.
    const std::vector<std::uint8_t> indices(35, 7);
    const std::vector<std::uint16_t> pixels(35, 0x1234);
    return {
        {"Paletted",
         TilBuilder().type(1).size(7, 5).paletteInside(palette).indices(indices).Bytes(), true,
         true},
        {"Direct16", TilBuilder().type(1).size(7, 5).pixels16(pixels).Bytes(), true, true},
        {"SpriteOwnPalette",
         TilBuilder().type(3).size(7, 2).paletteInside(palette).row(2, {1, 2}).row(1, {3}).Bytes(),
         true, true},
        {"SpritePaletteFile", TilBuilder().type(3).size(7, 1).paletteNumber(6).row(2, {1}).Bytes(),
         true, true},
        {"AnyNonZeroType1Flag",
         TilBuilder()
             .type(1)
             .size(7, 5)
             .paletteInside(palette)
             .flag8(0x80)
             .indices(indices)
             .Bytes(),
         true, true},
        // Cut files: what the kind needs is not all there.
        {"Direct16PixelsCut", TilBuilder().type(1).size(7, 5).pixels16(pixels).truncate(60).Bytes(),
         false, true},
        {"PaletteBlockCut",
         TilBuilder()
             .type(1)
             .size(7, 5)
             .paletteInside(palette)
             .indices(indices)
             .truncate(500)
             .Bytes(),
         false, true},
        {"RowTableCut", TilBuilder().type(3).size(7, 200).paletteNumber(0).truncate(40).Bytes(),
         false, true},
        {"HeaderOnly", TilBuilder().type(1).size(7, 5).truncate(26).Bytes(), false, true},
        // Headers no .til file has.
        {"HeaderCut", TilBuilder().type(1).size(7, 5).truncate(25).Bytes(), false, false},
        {"Type2", Prefix(TilBuilder().type(2).size(3, 3).Bytes(), 100), false, false},
        {"ZeroWidth", Prefix(TilBuilder().type(1).size(0, 5).Bytes(), 100), false, false},
        {"ZeroHeight", Prefix(TilBuilder().type(3).size(5, 0).Bytes(), 100), false, false},
        {"PaletteBlockInsideTheHeader",
         TilBuilder()
             .type(1)
             .size(7, 5)
             .paletteInside(palette)
             .indices(indices)
             .paletteReference(10)
             .Bytes(),
         false, false},
        {"PaletteBlockInsideTheRowTable",
         TilBuilder()
             .type(3)
             .size(7, 2)
             .paletteInside(palette)
             .row(2, {1})
             .row(1, {3})
             .paletteReference(30)
             .Bytes(),
         false, false},
        // Other formats.
        {"Png", Prefix({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), false, false},
        {"Jpeg", Prefix({0xFF, 0xD8, 0xFF, 0xE0}), false, false},
        {"Gif", Prefix({'G', 'I', 'F', '8', '9', 'a'}), false, false},
        {"Bmp", Prefix({'B', 'M'}), false, false},
        {"Ico", Prefix({0, 0, 1, 0, 1, 0, 16, 16}), false, false},
        // TGA: id length 1 and 3, without and with a colour map.
        {"TgaWithIdOfOneByte", Prefix({1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 5, 0, 24}, 200),
         false, false},
        {"TgaWithIdOfThreeBytes", Prefix({3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 5, 0, 24}, 200),
         false, false},
        {"ColourMappedTga", Prefix({1, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 7, 0, 5, 0, 8}, 2000),
         false, false},
        {"Text", Prefix({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}), false, false},
    };
}

class Signature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(Signature, ClaimsExactlyTheWholeTilFiles) {
    const SignatureCase& c = GetParam();
    // The whole file with its length known: cut files must be refused here, because the file is
    // too short for what its header promises.
    EXPECT_EQ(LooksLikeTil(c.bytes, c.bytes.size()), c.claimedWithLength);
    // A stream shows the header only.
    const std::size_t head = std::min<std::size_t>(c.bytes.size(), kTilHeaderBytes);
    // std::nullopt gives no length, as for a stream, so only the header can decide; every case
    // that is claimed as a file must also be claimed here.
    EXPECT_EQ(LooksLikeTil(std::span(c.bytes).first(head), std::nullopt), c.claimedAsStream);
}

// The case names become the test names, so each must be unique and consist of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Table, Signature, ::testing::ValuesIn(SignatureCases()),
                         [](const auto& info) { return info.param.name; });

TEST(HeaderFacts, ComeFromTheHeaderAlone) {
    const std::vector<std::uint8_t> bytes =
        TilBuilder().type(3).size(300, 2).paletteNumber(41).truncate(26).Bytes();
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(bytes);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 300);
    EXPECT_EQ(facts->height, 2);
    EXPECT_TRUE(facts->NeedsPaletteFile());
    // The file name is one more than the stored palette number: 41 gives 42.spl, as 6 gives 7.spl
    // further down.
    EXPECT_EQ(facts->PaletteFileName(), "42.spl");
    // An unknown type gives no facts at all, not facts of some default kind.
    EXPECT_FALSE(ReadHeaderFacts(TilBuilder().type(2).size(3, 3).Bytes()));
}

struct SizeCase {
    std::uint16_t width, height;
    bool refused;
};

TEST(Refusal, TakesPicturesUpToTheThumbnailersPixelCap) {
    // 8192 x 8192 passes and 8193 x 8192 is refused, so the cap lies between those two pixel
    // counts; zero sides are refused as well.
    const SizeCase cases[] = {
        {8192, 8192, false}, {8193, 8192, true}, {65535, 65535, true},
        {1, 1, false},       {0, 5, true},       {5, 0, true},
    };
    for (const SizeCase& c : cases) {
        TilHeaderFacts facts;
        // The kind is fixed to Direct16 so that only the size decides the refusal.
        facts.kind = TilKind::Direct16;
        facts.width = c.width;
        facts.height = c.height;
        const Status refusal = RefusalFor(facts);
        EXPECT_EQ(!refusal.ok(), c.refused) << c.width << " x " << c.height;
        if (c.refused) {
            // A refusal must carry the Refused code, not a generic failure.
            EXPECT_EQ(refusal.code(), StatusCode::Refused);
        }
    }
}

TEST(PluginDecode, RefusesAHugeHeaderBeforeItDecodes) {
    // 30 bytes announcing 65535 x 65535 16-bit pixels.
    const std::vector<std::uint8_t> bytes =
        TilBuilder().type(1).size(65535, 65535).truncate(30).Bytes();
    PluginPicture picture;
    const Status decoded = picture.DecodeBytes(bytes);
    EXPECT_FALSE(decoded.ok());
    EXPECT_NE(decoded.reason().find("pixels"), std::string::npos) << decoded.reason();
}

TEST(PluginDecode, FindsThePaletteFileBesideAFileAndNamesItForAStream) {
    TempDir dir;
    Palette palette = DistinctPalette();
    const std::vector<std::uint8_t> bytes =
        TilBuilder().type(3).size(3, 1).paletteNumber(6).row(3, {1, 2, 3}).Bytes();
    const std::string til = dir.Write("ball.til", bytes);

    // Bytes without a path leave no folder to search, so the error can name only 7.spl itself.
    PluginPicture stream;
    const Status fromStream = stream.DecodeBytes(bytes);
    EXPECT_FALSE(fromStream.ok());
    EXPECT_NE(fromStream.reason().find("7.spl"), std::string::npos) << fromStream.reason();

    PluginPicture missing;
    // From a file, the error names the full path beside the .til file, which shows where the
    // palette was looked for.
    const Status withoutPalette = missing.DecodeFile(til);
    EXPECT_FALSE(withoutPalette.ok());
    EXPECT_NE(withoutPalette.reason().find(dir.Path("7.spl")), std::string::npos)
        << withoutPalette.reason();

    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), palette));
    PluginPicture file;
    // The same file decodes once 7.spl exists, with no other change.
    const Status decoded = file.DecodeFile(til);
    ASSERT_TRUE(decoded.ok()) << decoded.reason();
    ASSERT_EQ(file.Width(), 3u);
    std::uint8_t rgba[12];
    // The row covers all three cells with indices 1, 2 and 3, so cell x must show palette entry x
    // + 1, fully opaque; 12 bytes hold 3 RGBA pixels.
    file.ColourRow(0, rgba, true);
    for (int x = 0; x < 3; ++x) {
        const Rgb want = PaletteColour(palette, static_cast<std::uint8_t>(x + 1));
        EXPECT_EQ(rgba[4 * x], want.r);
        EXPECT_EQ(rgba[4 * x + 1], want.g);
        EXPECT_EQ(rgba[4 * x + 2], want.b);
        EXPECT_EQ(rgba[4 * x + 3], 255);
    }
}

}  // namespace
