// The type-1 decoders, and the behaviour all four decoders share: progress, the new surface,
// failures and what they leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "til/decode_fixture.h"

namespace {

// ---- Behaviour shared by the four decoders.

enum class Kind { Paletted8, Direct16, RowsOwnPalette, RowsSplPalette };

struct KindCase {
    const char* name;
    Kind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

const KindCase kKinds[] = {
    {"Paletted8", Kind::Paletted8},
    {"Direct16", Kind::Direct16},
    {"RowsOwnPalette", Kind::RowsOwnPalette},
    {"RowsSplPalette", Kind::RowsSplPalette},
};

// A valid file of the kind, `w` x `h`; the row kinds have one row without pixels.
TilBuilder FileOf(Kind kind, std::uint16_t w, std::uint16_t h) {
    const std::size_t n = static_cast<std::size_t>(w) * h;
    switch (kind) {
        case Kind::Paletted8:
            return TilBuilder()
                .type(1)
                .size(w, h)
                .paletteInside(DistinctPalette())
                .indices(std::vector<std::uint8_t>(n, 5));
        case Kind::Direct16:
            return TilBuilder().type(1).size(w, h).pixels16(std::vector<std::uint16_t>(n, 0x1234));
        case Kind::RowsOwnPalette:
        case Kind::RowsSplPalette: {
            TilBuilder b;
            b.type(3).size(w, h);
            if (kind == Kind::RowsOwnPalette) {
                b.paletteInside(DistinctPalette());
            } else {
                b.paletteNumber(1);
            }
            for (int y = 0; y < h; ++y) {
                if (y == 1) {
                    b.row(0, {});
                } else {
                    b.row(w, std::vector<std::uint8_t>(w, 5));
                }
            }
            return b;
        }
    }
    return TilBuilder();
}

DecodeStatus RunDecoder(Kind kind, TilImage& image, PixelSink& sink, Progress& progress) {
    switch (kind) {
        case Kind::Paletted8:
            return DecodePaletted8(image, sink, progress);
        case Kind::Direct16:
            return DecodeDirect16(image, sink, progress);
        case Kind::RowsOwnPalette:
            return DecodeRowsOwnPalette(image, sink, progress, 1);
        case Kind::RowsSplPalette:
            return DecodeRowsSplPalette(image, sink, progress, 1);
    }
    return DecodeStatus::NothingToDecode;
}

// Decodes onto the til surface as the viewer does, showing why when it fails.
int RunDecoder(Kind kind, TilImage& image, DisplayState& display, Progress& progress) {
    TilSurfaceSink sink(display);
    return ShowDecodeStatus(display, RunDecoder(kind, image, sink, progress));
}

bool IsRows(Kind k) { return k == Kind::RowsOwnPalette || k == Kind::RowsSplPalette; }

class EveryDecoder : public DecodeTest, public ::testing::WithParamInterface<KindCase> {
  protected:
    int RunIt() { return RunDecoder(GetParam().kind, image, display, progress); }
};

TEST_P(EveryDecoder, ProgressSetsTheRangeThenPositionOneAheadOfEachRow) {
    Load(FileOf(GetParam().kind, 4, 3));
    ASSERT_EQ(RunIt(), 1);
    EXPECT_EQ(progress.Lines(),
              (std::vector<std::string>{"range 0 3", "pos 0", "pos 1", "pos 2", "pos 3"}));
    // The range goes out as low 0 in wParam and high imgY in lParam.
    ASSERT_FALSE(progress.messages.empty());
    EXPECT_EQ(progress.messages[0].message, win::PBM_SETRANGE32);
    EXPECT_EQ(progress.messages[0].wParam, 0u);
    EXPECT_EQ(progress.messages[0].lParam, 3);
}

TEST_P(EveryDecoder, MakesASurfaceOfImgXByImgYWithWidthFromOffsetFour) {
    Load(FileOf(GetParam().kind, 7, 5));
    ASSERT_EQ(image.imgX, 7);
    ASSERT_EQ(image.imgY, 5);
    ASSERT_EQ(RunIt(), 1);
    ASSERT_NE(display.tilSurface, nullptr);
    EXPECT_EQ(display.tilSurface->Width(), 7);
    EXPECT_EQ(display.tilSurface->Height(), 5);
    // The surface is asked for in system memory first.
    EXPECT_NE(display.tilSurface->Caps() & ddraw::DDSCAPS_SYSTEMMEMORY, 0u);
}

TEST_P(EveryDecoder, ReleasesTheOldSurfaceBeforeMakingANewOne) {
    Load(FileOf(GetParam().kind, 3, 2));
    ASSERT_EQ(RunIt(), 1);
    ddraw::IDirectDrawSurface7* old = display.tilSurface;
    old->AddRef();
    ASSERT_EQ(RunIt(), 1);
    EXPECT_NE(display.tilSurface, nullptr);
    // The decoder gave its reference back: ours is the last one.
    EXPECT_EQ(old->Release(), 0u);
}

TEST_P(EveryDecoder, LeavesTheHeaderValuesLoadedAndAlignModeAlone) {
    Load(FileOf(GetParam().kind, 3, 2));
    image.loaded = 1;
    image.alignMode = 2;
    const int type = image.type, sub = image.sub;
    ASSERT_EQ(RunIt(), 1);
    EXPECT_EQ(image.loaded, 1);
    EXPECT_EQ(image.alignMode, 2);
    EXPECT_EQ(image.type, type);
    EXPECT_EQ(image.sub, sub);
    EXPECT_EQ(image.imgX, 3);
    EXPECT_EQ(image.imgY, 2);
}

TEST_P(EveryDecoder, WithoutAnOpenFileChangesNothing) {
    image.imgX = 3;
    image.imgY = 2;
    image.palette = UniformPalette({1, 2, 3});
    image.paletteOffset = 99;
    display.tilSurface = CreateImageSurface(display, 3, 2, 1);
    ASSERT_NE(display.tilSurface, nullptr);
    ddraw::IDirectDrawSurface7* before = display.tilSurface;

    EXPECT_EQ(RunIt(), 0);
    EXPECT_EQ(display.tilSurface, before);
    EXPECT_EQ(image.palette, UniformPalette({1, 2, 3}));
    EXPECT_EQ(image.paletteOffset, 99u);
    EXPECT_FALSE(image.dataBuffer.exists());
    EXPECT_FALSE(image.rowOffsets.exists());
    EXPECT_FALSE(image.indexCanvas.exists());
    EXPECT_TRUE(progress.messages.empty());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_P(EveryDecoder, HostileSizeOnATinyFileFailsAtOnceWithTheSurfaceMessage) {
    Load(FileOf(GetParam().kind, 2, 2).size(65535, 65535));
    display.tilSurface = CreateImageSurface(display, 2, 2, 1);
    ASSERT_EQ(RunIt(), 0);
    EXPECT_EQ(display.tilSurface, nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kSurfaceFailed});
    EXPECT_TRUE(progress.messages.empty());
    EXPECT_FALSE(image.dataBuffer.exists());
    EXPECT_FALSE(image.indexCanvas.exists());
    // What came before the surface step stays done.
    if (GetParam().kind == Kind::Paletted8 || GetParam().kind == Kind::RowsOwnPalette) {
        EXPECT_EQ(image.palette, DistinctPalette());
    }
    if (IsRows(GetParam().kind)) {
        EXPECT_EQ(image.rowOffsets.size(), 65535u);
    }
}

TEST_P(EveryDecoder, NoDisplayObjectMeansNoSurface) {
    Load(FileOf(GetParam().kind, 3, 2));
    display.directDraw->Release();
    display.directDraw = nullptr;
    ASSERT_EQ(RunIt(), 0);
    EXPECT_EQ(display.tilSurface, nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kSurfaceFailed});
}

TEST_P(EveryDecoder, VideoMemoryIsTakenWhenSystemMemoryIsRefused) {
    Load(FileOf(GetParam().kind, 3, 2));
    ddraw::InjectedFaults().createSystemMemory = true;
    ASSERT_EQ(RunIt(), 1);
    ASSERT_NE(display.tilSurface, nullptr);
    EXPECT_NE(display.tilSurface->Caps() & ddraw::DDSCAPS_VIDEOMEMORY, 0u);

    ddraw::InjectedFaults().createVideoMemory = true;
    ASSERT_EQ(RunIt(), 0);
    EXPECT_EQ(display.tilSurface, nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kSurfaceFailed});
}

// A surface that gives no drawing context cannot be drawn: the decoder reports it as the til
// surface failing and leaves the new, undrawn surface in place.
TEST_P(EveryDecoder, NoDrawingContextFailsWithTheSurfaceMessage) {
    Load(FileOf(GetParam().kind, 3, 2));
    ddraw::InjectedFaults().getDC = true;
    ASSERT_EQ(RunIt(), 0);
    EXPECT_NE(display.tilSurface, nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kSurfaceFailed});
    EXPECT_EQ(progress.Lines(), (std::vector<std::string>{"range 0 2", "pos 0"}));
    EXPECT_FALSE(image.indexCanvas.exists());
}

TEST_P(EveryDecoder, PictureWithoutRowsLoads) {
    Load(FileOf(GetParam().kind, 5, 0));
    ASSERT_EQ(RunIt(), 1);
    EXPECT_EQ(progress.Lines(), (std::vector<std::string>{"range 0 0", "pos 0"}));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_P(EveryDecoder, PictureWithoutColumnsLoadsAndStillCountsItsRows) {
    Load(FileOf(GetParam().kind, 0, 2));
    ASSERT_EQ(RunIt(), 1);
    EXPECT_EQ(progress.Lines(), (std::vector<std::string>{"range 0 2", "pos 0", "pos 1", "pos 2"}));
    EXPECT_TRUE(messages.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryDecoder, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- 8-bit palette indices with the palette block inside (type 1 sub 1).

// 7 x 5, no two rows alike and no row a mirror of another.
std::vector<std::uint8_t> Indices7x5() {
    std::vector<std::uint8_t> v(35);
    for (int i = 0; i < 35; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

TEST_F(DecodeTest, Paletted8PlotsEveryIndexWithThePaletteInsideTheFile) {
    const std::vector<std::uint8_t> indices = Indices7x5();
    Load(TilBuilder().type(1).size(7, 5).paletteInside(DistinctPalette()).indices(indices));
    image.palette = UniformPalette({0, 0, 0});
    ASSERT_EQ(Decode(), 1);
    EXPECT_EQ(image.palette, DistinctPalette());
    EXPECT_EQ(image.paletteOffset, 26u + 35u);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const Rgb c = PaletteColour(DistinctPalette(), indices[y * 7 + x]);
            EXPECT_EQ(Pixel(x, y), PixelOf(c)) << x << "," << y;
        }
    }
    ASSERT_EQ(image.dataBuffer.size(), 35u);
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), image.dataBuffer.data()));
}

TEST_F(DecodeTest, Paletted8WithAnyNonZeroFlagByte) {
    Load(TilBuilder()
             .type(1)
             .size(2, 1)
             .paletteInside(DistinctPalette())
             .flag8(0x80)
             .indices({7, 9}));
    ASSERT_EQ(image.sub, 1);
    ASSERT_EQ(Decode(), 1);
    EXPECT_EQ(Pixel(0, 0), PaletteColourPixel(7));
    EXPECT_EQ(Pixel(1, 0), PaletteColourPixel(9));
}

TEST_F(DecodeTest, Paletted8KeepsThePaletteWhenItsBlockLiesPastTheEnd) {
    Palette old = UniformPalette({3, 3, 3});
    SetEntry(old, 1, {10, 20, 30});
    // Four of the six indices are there; the rest read as 0.
    Load(TilBuilder().type(1).size(3, 2).flag8(1).paletteReference(100000).indices({1, 2, 1, 1}));
    image.palette = old;
    ASSERT_EQ(Decode(), 1);
    EXPECT_EQ(image.palette, old);
    EXPECT_EQ(image.paletteOffset, 100000u);
    EXPECT_EQ(Pixel(0, 0), PixelOf({10, 20, 30}));
    EXPECT_EQ(Pixel(1, 0), PixelOf({3, 3, 3}));
    EXPECT_EQ(Pixel(0, 1), PixelOf({10, 20, 30}));
    EXPECT_EQ(Pixel(1, 1), PixelOf({3, 3, 3}));  // index 0: not in the file
    EXPECT_EQ(image.dataBuffer[5], 0);
}

TEST_F(DecodeTest, Paletted8WithABlockCutShortReadsTheMissingEntriesAsZero) {
    Palette p = UniformPalette({90, 91, 92});
    Load(TilBuilder().type(1).size(2, 1).paletteInside(p).indices({0, 200}).truncate(26 + 2 + 8 +
                                                                                     4 * 128));
    ASSERT_EQ(Decode(), 1);
    EXPECT_EQ(Pixel(0, 0), PixelOf({90, 91, 92}));
    EXPECT_EQ(Pixel(1, 0), 0u);
    EXPECT_EQ(PaletteColour(image.palette, 127), (Rgb{90, 91, 92}));
    EXPECT_EQ(PaletteColour(image.palette, 128), (Rgb{0, 0, 0}));
}

// ---- 16-bit colours (type 1 sub 0).

Rgb Expected16(std::uint16_t v) {
    return {static_cast<std::uint8_t>((v >> 11) * 8 + 7),
            static_cast<std::uint8_t>(((v >> 5) & 63) * 4 + 3),
            static_cast<std::uint8_t>((v & 31) * 8 + 7)};
}

TEST_F(DecodeTest, Direct16PlotsEveryStoredValueByTheColourRule) {
    // 256 x 256 pixels hold every 16-bit value once, row y holding the values y * 256 ...
    std::vector<std::uint16_t> values(65536);
    for (int i = 0; i < 65536; ++i) values[i] = static_cast<std::uint16_t>(i);
    Load(TilBuilder().type(1).size(256, 256).flag8(0).pixels16(values));
    ASSERT_EQ(image.sub, 0);
    ASSERT_EQ(Decode(), 1);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto v = static_cast<std::uint16_t>(y * 256 + x);
            ASSERT_EQ(Pixel(x, y), PixelOf(Expected16(v))) << "value " << v;
        }
    }
    ASSERT_EQ(image.dataBuffer.size(), 2u * 65536u);
    EXPECT_EQ(image.dataBuffer[2 * 0x1234], 0x34);  // low byte first
    EXPECT_EQ(image.dataBuffer[2 * 0x1234 + 1], 0x12);
}

TEST_F(DecodeTest, Direct16RedOnBlueIsNotFlippedOrSwapped) {
    // 7 x 5 blue with a red pixel at the top-left and a green one at the bottom-right.
    std::vector<std::uint16_t> v(35, 0x001F);
    v[0] = 0xF800;
    v[34] = 0x07E0;
    Load(TilBuilder().type(1).size(7, 5).pixels16(v));
    image.palette = UniformPalette({5, 5, 5});
    image.paletteOffset = 1234;
    ASSERT_EQ(Decode(), 1);
    EXPECT_EQ(Pixel(0, 0), 0xFF0307u);
    EXPECT_EQ(Pixel(6, 4), 0x07FF07u);
    EXPECT_EQ(Pixel(1, 0), 0x0703FFu);
    EXPECT_EQ(Pixel(6, 0), 0x0703FFu);
    EXPECT_EQ(Pixel(0, 4), 0x0703FFu);
    // No palette is involved.
    EXPECT_EQ(image.palette, UniformPalette({5, 5, 5}));
    EXPECT_EQ(image.paletteOffset, 1234u);
}

TEST_F(DecodeTest, Direct16MissingPixelsReadAsZeroAndPlotAsTheDimmestGrey) {
    Load(TilBuilder().type(1).size(3, 1).pixels16({0xFFFF, 0xFFFF, 0xFFFF}).truncate(26 + 3));
    ASSERT_EQ(Decode(), 1);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(1, 0), PixelOf(Expected16(0x00FF)));  // only the low byte arrived
    EXPECT_EQ(Pixel(2, 0), PixelOf({7, 3, 7}));
}

}  // namespace
