// The four decoders drawing onto the viewer's til surface (TilSurfaceSink): the surface they make,
// the progress control, and the messages of a failure. What the decoders themselves do is tested
// through the codec's own sink (tests/codec/decoders_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "codec/decoder_kinds.h"
#include "til/decode_fixture.h"

namespace {

// Decodes onto the til surface as the viewer does, showing why when it fails.
int RunDecoder(Kind kind, TilImage& image, DisplayState& display, Progress& progress) {
    TilSurfaceSink sink(display);
    return ShowDecodeStatus(display, RunDecoder(kind, image, sink, progress));
}

class EveryDecoder : public DecodeTest, public ::testing::WithParamInterface<KindCase> {
  protected:
    int RunIt() { return RunDecoder(GetParam().kind, image, display, progress); }
};

TEST_P(EveryDecoder, ProgressReachesTheProgressControl) {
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

// The til surface shows, pixel for pixel, the picture the codec's own sink receives.
TEST_P(EveryDecoder, TheSurfaceShowsThePictureOfTheCodecsSink) {
    Load(FileOf(GetParam().kind, 7, 5));
    image.palette = DistinctPalette();
    PixelBufferSink picture;
    NoProgress none;
    ASSERT_EQ(RunDecoder(GetParam().kind, image, picture, none).code(), StatusCode::Ok);
    ASSERT_EQ(RunIt(), 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(Pixel(x, y), picture.At(x, y)) << x << "," << y;
    }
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

TEST_P(EveryDecoder, WithoutAnOpenFileKeepsTheSurfaceAndShowsNothing) {
    image.imgX = 3;
    image.imgY = 2;
    display.tilSurface = CreateImageSurface(display, 3, 2, 1);
    ASSERT_NE(display.tilSurface, nullptr);
    ddraw::IDirectDrawSurface7* before = display.tilSurface;

    EXPECT_EQ(RunIt(), 0);
    EXPECT_EQ(display.tilSurface, before);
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
    faults->createSystemMemory = true;
    ASSERT_EQ(RunIt(), 1);
    ASSERT_NE(display.tilSurface, nullptr);
    EXPECT_NE(display.tilSurface->Caps() & ddraw::DDSCAPS_VIDEOMEMORY, 0u);

    faults->createVideoMemory = true;
    ASSERT_EQ(RunIt(), 0);
    EXPECT_EQ(display.tilSurface, nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kSurfaceFailed});
}

// A surface that gives no drawing context cannot be drawn: the decoder reports it as the til
// surface failing and leaves the new, undrawn surface in place.
TEST_P(EveryDecoder, NoDrawingContextFailsWithTheSurfaceMessage) {
    Load(FileOf(GetParam().kind, 3, 2));
    faults->getDC = true;
    ASSERT_EQ(RunIt(), 0);
    EXPECT_NE(display.tilSurface, nullptr);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{kSurfaceFailed});
    EXPECT_EQ(progress.Lines(), (std::vector<std::string>{"range 0 2", "pos 0"}));
    EXPECT_FALSE(image.indexCanvas.exists());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryDecoder, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
