// Off-screen surfaces of the software display: creation and its limits, colour fill, copies
// (1:1 and nearest-neighbour scaled) clipped at every edge, device contexts, lost surfaces.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "tests/platform/ddraw_test_support.h"

using namespace ddraw;
using namespace ddraw_test;

namespace {

// Painted before an operation so that any pixel the operation should not touch can be checked for
// this exact value.
constexpr std::uint32_t kSentinel = 0x00C0FFEE;

// Built without a screen, so only off-screen surfaces can be made; the primary surface is refused.
class SurfaceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(faults.Create(nullptr, display.out()), DD_OK); }

    // Memory 0 sets neither DDSCAPS_SYSTEMMEMORY nor DDSCAPS_VIDEOMEMORY; a failed creation
    // returns null after the EXPECT fails.
    IDirectDrawSurface7* Make(int width, int height, DWORD memory = 0) {
        IDirectDrawSurface7* surface = nullptr;
        DDSURFACEDESC2 desc =
            OffscreenDesc(static_cast<DWORD>(width), static_cast<DWORD>(height), memory);
        EXPECT_EQ(display->CreateSurface(&desc, &surface, nullptr), DD_OK);
        return surface;
    }

    FaultProbe faults;
    Ref<IDirectDraw7> display;
};

// A colour-fill effect block with the full structure size, which the fill checks for.
DDBLTFX FillFx(std::uint32_t colour) {
    DDBLTFX fx{};
    fx.dwSize = kBltFxSize;
    fx.dwFillColor = colour;
    return fx;
}

// A null rectangle fills the whole surface; the result is returned so refusals can be checked.
HRESULT Fill(IDirectDrawSurface7* surface, const win::RECT* rect, std::uint32_t colour) {
    DDBLTFX fx = FillFx(colour);
    return surface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

// ---------------------------------------------------------------------------------------------
// Creation

TEST_F(SurfaceTest, NewSurfaceHasItsSizeAndCapsAndZeroPixels) {
    // Caps report DDSCAPS_OFFSCREENPLAIN plus the requested memory kind, every pixel starts at 0,
    // and Row returns null for rows -1 and 5, outside 0..4.
    Ref<IDirectDrawSurface7> surface(Make(7, 5, DDSCAPS_SYSTEMMEMORY));
    ASSERT_NE(surface.get(), nullptr);
    EXPECT_EQ(surface->Width(), 7);
    EXPECT_EQ(surface->Height(), 5);
    EXPECT_EQ(surface->Caps(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(surface->Row(y)[x], 0u) << x << "," << y;
    }
    EXPECT_EQ(surface->Row(-1), nullptr);
    EXPECT_EQ(surface->Row(5), nullptr);
    DDSURFACEDESC2 desc{};
    desc.dwSize = kSurfaceDescSize;
    ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    EXPECT_EQ(desc.dwWidth, 7u);
    EXPECT_EQ(desc.dwHeight, 5u);
    EXPECT_EQ(desc.ddsCaps.dwCaps, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
}

// A surface with a zero side is still made, and fills, copies both ways, scaled copies and device
// contexts on it all return DD_OK while leaving the painted 4 x 3 surface at kSentinel.
TEST_F(SurfaceTest, EmptySurfacesAreMadeAndEveryOperationOnThemSucceedsDoingNothing) {
    Ref<IDirectDrawSurface7> other(Make(4, 3));
    PaintWith(other.get(), kSentinel);
    for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{7, 0}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Ref<IDirectDrawSurface7> empty(Make(w, h, DDSCAPS_VIDEOMEMORY));
        ASSERT_NE(empty.get(), nullptr);
        EXPECT_EQ(empty->Width(), w);
        EXPECT_EQ(empty->Height(), h);
        EXPECT_EQ(empty->Row(0), nullptr);
        EXPECT_EQ(Fill(empty.get(), nullptr, 1), DD_OK);
        win::RECT all{0, 0, w, h};
        EXPECT_EQ(Fill(empty.get(), &all, 1), DD_OK);
        EXPECT_EQ(empty->BltFast(0, 0, other.get(), nullptr, DDBLTFAST_WAIT), DD_OK);
        EXPECT_EQ(other->BltFast(0, 0, empty.get(), nullptr, DDBLTFAST_WAIT), DD_OK);
        win::RECT big{0, 0, 4, 3};
        // A scaled copy from an empty source into the whole other surface has no pixel to sample,
        // so nothing changes.
        EXPECT_EQ(other->Blt(&big, empty.get(), nullptr, 0, nullptr), DD_OK);
        DeviceContext* dc = nullptr;
        ASSERT_EQ(empty->GetDC(&dc), DD_OK);
        // (0,0) lies outside an empty surface, so SetPixel ignores it and the context has no rows.
        dc->SetPixel(0, 0, 0x123456);
        EXPECT_EQ(dc->Row(0), nullptr);
        EXPECT_EQ(empty->ReleaseDC(dc), DD_OK);
    }
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(other->Row(y)[x], kSentinel);
    }
}

// The largest surface allowed is 2^28 pixels. Each size here must be refused as out of memory in
// every memory kind, including products that wrap in 32 bits, e.g. 65536 x 65536 wraps to 0, and a
// zero-area size whose width is negative as an int.
TEST_F(SurfaceTest, SurfacesOverTheLimitAreRefusedAsOutOfMemory) {
    struct Case {
        DWORD width, height;
    };
    const Case cases[] = {
        {16385, 16384},              // 2^28 + 16384 pixels
        {(1u << 28) + 1, 1},         // one row just over
        {1, (1u << 28) + 1},         // one column just over
        {0xFFFFFFFFu, 0xFFFFFFFFu},  // a product that wraps in 32 bits
        {65536, 65536},              // 2^32: wraps to 0 in 32 bits
        {0x80000000u, 0},            // empty, but a side no int can hold (a negative size)
        {0xFFFFFFFFu, 5},            // -1 x 5
    };
    for (DWORD memory : {DWORD{0}, DDSCAPS_SYSTEMMEMORY, DDSCAPS_VIDEOMEMORY}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
            // The out pointer starts as a non-null address that is never dereferenced, so the test
            // proves a refusal writes null into it.
            IDirectDrawSurface7* surface = reinterpret_cast<IDirectDrawSurface7*>(&faults);
            DDSURFACEDESC2 desc = OffscreenDesc(c.width, c.height, memory);
            EXPECT_EQ(display->CreateSurface(&desc, &surface, nullptr), DDERR_OUTOFMEMORY);
            EXPECT_EQ(surface, nullptr);
        }
    }
}

// 16384 x 16384 is exactly 2^28, the largest size accepted.
TEST_F(SurfaceTest, SurfaceOfExactlyTheLimitIsMadeAndStartsAtZero) {
    // 2^28 pixels: the zeroed memory is handed out lazily, so only the touched page costs.
    Ref<IDirectDrawSurface7> surface(Make(16384, 16384));
    ASSERT_NE(surface.get(), nullptr);
    EXPECT_EQ(surface->Row(16383)[16383], 0u);
}

// A wrong dwSize of 100, both memory kinds at once, a descriptor without its size flags, and a
// null descriptor are each refused with DDERR_INVALIDPARAMS.
TEST_F(SurfaceTest, MalformedDescriptorsAreRefused) {
    IDirectDrawSurface7* surface = nullptr;
    DDSURFACEDESC2 desc = OffscreenDesc(7, 5);
    desc.dwSize = 100;
    EXPECT_EQ(display->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPARAMS);
    desc = OffscreenDesc(7, 5, DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY);
    EXPECT_EQ(display->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPARAMS);
    desc = OffscreenDesc(7, 5);
    desc.dwFlags = DDSD_CAPS;  // no size given
    EXPECT_EQ(display->CreateSurface(&desc, &surface, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(display->CreateSurface(nullptr, &surface, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(surface, nullptr);
}

// With no screen there is nothing to show a primary surface on, so creation fails and writes null.
TEST_F(SurfaceTest, PrimarySurfaceNeedsAScreen) {
    IDirectDrawSurface7* surface = nullptr;
    DDSURFACEDESC2 desc = PrimaryDesc();
    EXPECT_NE(display->CreateSurface(&desc, &surface, nullptr), DD_OK);
    EXPECT_EQ(surface, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Colour fill

TEST_F(SurfaceTest, FillSetsExactlyTheClippedRectangle) {
    struct Case {
        const char* name;
        win::RECT rect;
    };
    // The inside test in the loop uses the raw rectangle; pixels beyond the 7 x 5 surface are
    // never looked at, so these cases check that clipping fills exactly the overlap. With
    // "extremes", a width computed in int would overflow, yet the whole surface must be filled.
    const Case cases[] = {
        {"inside", {1, 2, 5, 4}},
        {"whole", {0, 0, 7, 5}},
        {"over the left edge", {-3, 1, 2, 4}},
        {"over the top edge", {2, -4, 6, 2}},
        {"over the right edge", {4, 1, 30, 3}},
        {"over the bottom edge", {1, 3, 3, 40}},
        {"over every edge", {-10, -10, 100, 100}},
        {"beyond the surface", {7, 5, 9, 9}},
        {"empty", {3, 3, 3, 4}},
        {"extremes", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IDirectDrawSurface7> surface(Make(7, 5));
        PaintWith(surface.get(), kSentinel);
        // Version is a change counter that must grow whenever a fill writes any pixel.
        const std::uint64_t before = surface->Version();
        ASSERT_EQ(Fill(surface.get(), &c.rect, 0x00112233), DD_OK);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                bool inside =
                    x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                EXPECT_EQ(surface->Row(y)[x], inside ? 0x00112233u : kSentinel) << x << "," << y;
            }
        }
        // Skips "empty" and "beyond the surface", whose fills write nothing; no case lies wholly
        // left of or above the surface, so right and bottom need no test.
        if (c.rect.left < 7 && c.rect.top < 5 && c.rect.right > c.rect.left &&
            c.rect.bottom > c.rect.top) {
            EXPECT_GT(surface->Version(), before);
        }
    }
}

// With no rectangle, every one of the 7 x 5 pixels takes the colour.
TEST_F(SurfaceTest, FillWithoutRectangleFillsTheWholeSurface) {
    Ref<IDirectDrawSurface7> surface(Make(7, 5));
    ASSERT_EQ(Fill(surface.get(), nullptr, 0x00FF0000), DD_OK);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(surface->Row(y)[x], 0x00FF0000u);
    }
}

// An inverted or upside-down rectangle, a missing or short DDBLTFX, and a copy with neither fill
// nor source are refused before any pixel changes.
TEST_F(SurfaceTest, MalformedFillsAreRefusedAndChangeNothing) {
    Ref<IDirectDrawSurface7> surface(Make(7, 5));
    PaintWith(surface.get(), kSentinel);
    win::RECT inverted{5, 1, 2, 4};
    EXPECT_EQ(Fill(surface.get(), &inverted, 1), DDERR_INVALIDPARAMS);
    win::RECT upsideDown{1, 4, 5, 1};
    EXPECT_EQ(Fill(surface.get(), &upsideDown, 1), DDERR_INVALIDPARAMS);
    EXPECT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, nullptr),
              DDERR_INVALIDPARAMS);
    DDBLTFX shortFx = FillFx(1);
    shortFx.dwSize = 8;
    EXPECT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &shortFx),
              DDERR_INVALIDPARAMS);
    // Neither a fill nor a source: a copy from nothing.
    EXPECT_EQ(surface->Blt(nullptr, nullptr, nullptr, 0, nullptr), DDERR_INVALIDPARAMS);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(surface->Row(y)[x], kSentinel);
    }
}

// ---------------------------------------------------------------------------------------------
// Copies

// What a destination pixel holds after a copy of `source` (picture, width x height) from
// `from` into `to`: nearest neighbour under the pixel's centre, or its old value when the pixel
// lies outside `to` or its source pixel outside the source surface.
std::uint32_t Expected(int x, int y, const win::RECT& to, const win::RECT& from, int sourceWidth,
                       int sourceHeight) {
    // Maps the centre of destination pixel k onto the source: srcBegin + (2k+1) * srcLength / (2 *
    // destLength). For 3 pixels into 2: k=0 gives 3/4 = 0 (A) and k=1 gives 9/4 = 2 (C). The
    // numerator is never negative here, so integer division floors, and 64 bits hold the products
    // of the extreme rectangles in the table.
    auto map = [](std::int64_t at, std::int64_t destBegin, std::int64_t destEnd,
                  std::int64_t srcBegin, std::int64_t srcEnd) {
        std::int64_t k = at - destBegin;
        return srcBegin + (2 * k + 1) * (srcEnd - srcBegin) / (2 * (destEnd - destBegin));
    };
    // Pixels outside the destination rectangle keep their painted value.
    if (x < to.left || x >= to.right || y < to.top || y >= to.bottom) return kSentinel;
    std::int64_t sx = map(x, to.left, to.right, from.left, from.right);
    std::int64_t sy = map(y, to.top, to.bottom, from.top, from.bottom);
    // A centre that falls outside the source surface leaves the old value, as with "over the
    // source's left edge", where columns sampling x < 0 stay kSentinel.
    if (sx < 0 || sx >= sourceWidth || sy < 0 || sy >= sourceHeight) return kSentinel;
    return PictureAt(static_cast<int>(sx), static_cast<int>(sy));
}

struct CopyCase {
    const char* name;
    int destWidth, destHeight;
    win::RECT to;    // destination rectangle
    win::RECT from;  // source rectangle on the 7 x 5 picture
};

// Rectangles of equal size give 1:1 copies; the others scale. For "over the destination's left
// edge", destination column 0 lies 3 pixels into the target and takes source column 3.
const CopyCase kCopyCases[] = {
    {"whole 1:1", 7, 5, {0, 0, 7, 5}, {0, 0, 7, 5}},
    {"inside 1:1", 11, 9, {2, 3, 9, 8}, {0, 0, 7, 5}},
    {"part of the source", 11, 9, {1, 1, 4, 3}, {2, 1, 5, 3}},
    {"over the destination's left edge", 11, 9, {-3, 1, 4, 6}, {0, 0, 7, 5}},
    {"over the destination's top edge", 11, 9, {1, -2, 8, 3}, {0, 0, 7, 5}},
    {"over the destination's right edge", 11, 9, {8, 1, 15, 6}, {0, 0, 7, 5}},
    {"over the destination's bottom edge", 11, 9, {1, 6, 8, 11}, {0, 0, 7, 5}},
    {"over the source's left edge", 11, 9, {0, 0, 7, 5}, {-2, 0, 5, 5}},
    {"over the source's top edge", 11, 9, {0, 0, 7, 5}, {0, -3, 7, 2}},
    {"over the source's right edge", 11, 9, {0, 0, 7, 5}, {3, 0, 10, 5}},
    {"over the source's bottom edge", 11, 9, {0, 0, 7, 5}, {0, 2, 7, 7}},
    {"source beyond the picture", 11, 9, {0, 0, 7, 5}, {7, 0, 14, 5}},
    {"destination beyond the surface", 11, 9, {11, 9, 18, 14}, {0, 0, 7, 5}},
    {"doubled", 16, 12, {0, 0, 14, 10}, {0, 0, 7, 5}},
    {"shrunk", 11, 9, {1, 1, 4, 3}, {0, 0, 7, 5}},
    {"stretched one way, shrunk the other", 11, 9, {0, 0, 11, 3}, {0, 0, 7, 5}},
    {"scaled over every destination edge", 11, 9, {-5, -4, 15, 12}, {0, 0, 7, 5}},
    {"scaled from a rectangle larger than the source", 11, 9, {0, 0, 6, 4}, {0, 0, 12, 10}},
    {"scaled from a rectangle around the source", 11, 9, {0, 0, 11, 9}, {-3, -2, 10, 7}},
    {"huge destination", 11, 9, {-2000000000, -2000000000, 2000000000, 2000000000}, {0, 0, 7, 5}},
    {"extreme destination", 11, 9, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 7, 5}},
    {"extreme source", 11, 9, {0, 0, 11, 9}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
};

// CopyTest reuses SurfaceTest's display and Make and adds the copy case as its parameter.
class CopyTest : public SurfaceTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, BltCopiesTheNearestSourcePixelsInsideBothSurfaces) {
    const CopyCase& c = GetParam();
    Ref<IDirectDrawSurface7> source(Make(7, 5));
    Paint(source.get());
    Ref<IDirectDrawSurface7> dest(Make(c.destWidth, c.destHeight));
    PaintWith(dest.get(), kSentinel);
    ASSERT_EQ(dest->Blt(&c.to, source.get(), &c.from, DDBLT_WAIT, nullptr), DD_OK);
    for (int y = 0; y < c.destHeight; ++y) {
        for (int x = 0; x < c.destWidth; ++x) {
            EXPECT_EQ(dest->Row(y)[x], Expected(x, y, c.to, c.from, 7, 5)) << x << "," << y;
        }
    }
    // The source is only read.
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(source->Row(y)[x], PictureAt(x, y));
    }
}

// BltFast takes only the destination's top-left point and copies the source rectangle's size 1:1,
// so for "doubled" it places the 7 x 5 picture at (0,0) rather than filling 14 x 10. The expected
// bounds use 64 bits because adding the extreme rectangles' sides overflows int.
TEST_P(CopyTest, BltFastCopiesOneToOneAtThePointClipped) {
    const CopyCase& c = GetParam();
    Ref<IDirectDrawSurface7> source(Make(7, 5));
    Paint(source.get());
    Ref<IDirectDrawSurface7> dest(Make(c.destWidth, c.destHeight));
    PaintWith(dest.get(), kSentinel);
    ASSERT_EQ(dest->BltFast(c.to.left, c.to.top, source.get(), &c.from, DDBLTFAST_WAIT), DD_OK);
    const std::int64_t right = std::int64_t{c.to.left} + c.from.right - c.from.left;
    const std::int64_t bottom = std::int64_t{c.to.top} + c.from.bottom - c.from.top;
    for (int y = 0; y < c.destHeight; ++y) {
        for (int x = 0; x < c.destWidth; ++x) {
            std::uint32_t expected = kSentinel;
            if (x >= c.to.left && x < right && y >= c.to.top && y < bottom) {
                std::int64_t sx = std::int64_t{c.from.left} + x - c.to.left;
                std::int64_t sy = std::int64_t{c.from.top} + y - c.to.top;
                // A destination pixel whose source pixel lies outside the 7 x 5 picture keeps its
                // old value.
                if (sx >= 0 && sx < 7 && sy >= 0 && sy < 5) {
                    expected = PictureAt(static_cast<int>(sx), static_cast<int>(sy));
                }
            }
            EXPECT_EQ(dest->Row(y)[x], expected) << x << "," << y;
        }
    }
}

// Names keep only letters and digits, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, CopyTest, ::testing::ValuesIn(kCopyCases),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

// Traced by the centre formula for 3 pixels into 4: k=0 gives 3/8 = 0 (A), k=1 gives 9/8 = 1 (B),
// k=2 gives 15/8 = 1 (B), k=3 gives 21/8 = 2 (C).
TEST_F(SurfaceTest, ScalingSamplesThePixelUnderEachCentre) {
    // One row of three pixels A B C.
    Ref<IDirectDrawSurface7> source(Make(3, 1));
    // Off-screen rows are writable memory, so the source is set up by direct writes.
    source->Row(0)[0] = 0xA;
    source->Row(0)[1] = 0xB;
    source->Row(0)[2] = 0xC;
    Ref<IDirectDrawSurface7> dest(Make(6, 1));
    win::RECT from{0, 0, 3, 1};
    struct Case {
        int width;
        std::vector<std::uint32_t> row;
    };
    const Case cases[] = {
        {2, {0xA, 0xC}},                      // shrunk: the outer pixels survive
        {1, {0xB}},                           // one pixel: the middle one
        {4, {0xA, 0xB, 0xB, 0xC}},            // widened by a third
        {6, {0xA, 0xA, 0xB, 0xB, 0xC, 0xC}},  // doubled
    };
    for (const Case& c : cases) {
        PaintWith(dest.get(), kSentinel);
        win::RECT to{0, 0, c.width, 1};
        ASSERT_EQ(dest->Blt(&to, source.get(), &from, 0, nullptr), DD_OK);
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(dest->Row(0)[x], c.row[x]) << c.width << ":" << x;
        // Pixels past the scaled width must stay at kSentinel on every pass; each pass repaints
        // the row first.
        for (int x = c.width; x < 6; ++x) EXPECT_EQ(dest->Row(0)[x], kSentinel);
    }
}

// Rows follow the same rule: row 42 samples (85 * 100) / 96 = 88 inside the buffer, row 43 samples
// (87 * 100) / 96 = 90 beyond it, so rows 43 to 47 stay at kSentinel.
TEST_F(SurfaceTest, ScaledViewOfAnImageLargerThanTheBufferReadsOnlyTheBuffer) {
    // A 100 x 100 source rectangle on a 90 x 90 buffer, scaled into 60 x 48: the columns and
    // rows whose source pixel lies beyond the buffer keep their old value.
    Ref<IDirectDrawSurface7> buffer(Make(90, 90));
    Paint(buffer.get());
    Ref<IDirectDrawSurface7> view(Make(60, 48));
    PaintWith(view.get(), kSentinel);
    win::RECT from{0, 0, 100, 100};
    win::RECT to{0, 0, 60, 48};
    ASSERT_EQ(view->Blt(&to, buffer.get(), &from, 0, nullptr), DD_OK);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 60; ++x) {
            EXPECT_EQ(view->Row(y)[x], Expected(x, y, to, from, 90, 90)) << x << "," << y;
        }
    }
    EXPECT_EQ(view->Row(0)[53], PictureAt(89, 1));  // column 107 * 100 / 120 = 89, the last one
    EXPECT_EQ(view->Row(0)[54], kSentinel);         // column 109 * 100 / 120 = 90, beyond
}

// Overlapping moves in every direction must give the result of copying from an untouched snapshot.
// For (2,1), the block (1,1)-(5,4) lands at (3,2), and pixels inside it must be read before they
// are written over.
TEST_F(SurfaceTest, CopyWithinOneSurfaceReadsThePixelsAsTheyWereBefore) {
    for (auto [dx, dy] : {std::pair{2, 1}, std::pair{-2, -1}, std::pair{0, 2}, std::pair{3, 0}}) {
        SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy));
        Ref<IDirectDrawSurface7> surface(Make(7, 5));
        Paint(surface.get());
        win::RECT from{1, 1, 5, 4};
        ASSERT_EQ(surface->BltFast(1 + dx, 1 + dy, surface.get(), &from, 0), DD_OK);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                int sx = x - dx, sy = y - dy;
                bool moved = x >= 1 + dx && x < 5 + dx && y >= 1 + dy && y < 4 + dy;
                // Pixels outside the moved block keep the original picture, including source
                // pixels the move uncovered.
                EXPECT_EQ(surface->Row(y)[x], moved ? PictureAt(sx, sy) : PictureAt(x, y))
                    << x << "," << y;
            }
        }
    }
    // Scaled onto itself: the top-left 3 x 2 doubled over the whole surface.
    Ref<IDirectDrawSurface7> surface(Make(7, 5));
    Paint(surface.get());
    win::RECT from{0, 0, 3, 2};
    win::RECT to{0, 0, 6, 4};
    // The doubled target covers its own source: writing destination (1,0) overwrites source pixel
    // (1,0), which destination (2,0) still needs as PictureAt(1,0).
    ASSERT_EQ(surface->Blt(&to, surface.get(), &from, 0, nullptr), DD_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) EXPECT_EQ(surface->Row(y)[x], PictureAt(x / 2, y / 2));
    }
}

// Inverted rectangles on either side of Blt, an inverted source rectangle for BltFast, and BltFast
// with no source are all refused before writing.
TEST_F(SurfaceTest, MalformedCopiesAreRefusedAndChangeNothing) {
    Ref<IDirectDrawSurface7> source(Make(7, 5));
    Paint(source.get());
    Ref<IDirectDrawSurface7> dest(Make(7, 5));
    PaintWith(dest.get(), kSentinel);
    win::RECT inverted{5, 0, 1, 5};
    win::RECT good{0, 0, 7, 5};
    EXPECT_EQ(dest->Blt(&inverted, source.get(), &good, 0, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dest->Blt(&good, source.get(), &inverted, 0, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dest->BltFast(0, 0, source.get(), &inverted, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dest->BltFast(0, 0, nullptr, &good, 0), DDERR_INVALIDPARAMS);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(dest->Row(y)[x], kSentinel);
    }
}

// With null rectangles, Blt scales the whole 7 x 5 source onto the whole 14 x 10 destination,
// doubling it. BltFast at (1,1) copies 1:1, so it covers (1,1) to (7,5) and leaves (0,0) and (8,5)
// alone.
TEST_F(SurfaceTest, CopyWithoutRectanglesTakesWholeSurfaces) {
    Ref<IDirectDrawSurface7> source(Make(7, 5));
    Paint(source.get());
    Ref<IDirectDrawSurface7> dest(Make(14, 10));
    ASSERT_EQ(dest->Blt(nullptr, source.get(), nullptr, 0, nullptr), DD_OK);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 14; ++x) EXPECT_EQ(dest->Row(y)[x], PictureAt(x / 2, y / 2));
    }
    Ref<IDirectDrawSurface7> copy(Make(9, 6));
    PaintWith(copy.get(), kSentinel);
    ASSERT_EQ(copy->BltFast(1, 1, source.get(), nullptr, 0), DD_OK);
    EXPECT_EQ(copy->Row(1)[1], PictureAt(0, 0));
    EXPECT_EQ(copy->Row(5)[7], PictureAt(6, 4));
    EXPECT_EQ(copy->Row(0)[0], kSentinel);
    EXPECT_EQ(copy->Row(5)[8], kSentinel);
}

// ---------------------------------------------------------------------------------------------
// Device context

TEST_F(SurfaceTest, SetPixelConvertsTheColourAndIgnoresPositionsOutside) {
    // SetPixel takes a COLORREF (0x00BBGGRR) and stores 0x00RRGGBB, so 0x00332211 becomes
    // 0x00112233. Positions outside 7 x 5, including the int extremes, are ignored. A row from
    // dc->Row is the surface's memory itself, written without conversion, and Version grows by the
    // time the context is released.
    Ref<IDirectDrawSurface7> surface(Make(7, 5));
    PaintWith(surface.get(), kSentinel);
    const std::uint64_t before = surface->Version();
    DeviceContext* dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK);
    EXPECT_EQ(dc->Width(), 7);
    EXPECT_EQ(dc->Height(), 5);
    dc->SetPixel(0, 0, 0x000000FF);  // COLORREF red
    dc->SetPixel(6, 4, 0x00FF0000);  // COLORREF blue
    dc->SetPixel(3, 2, 0x00332211);
    for (auto [x, y] :
         {std::pair{-1, 0}, std::pair{0, -1}, std::pair{7, 0}, std::pair{0, 5},
          std::pair{INT_MIN, INT_MIN}, std::pair{INT_MAX, INT_MAX}, std::pair{7, 4}}) {
        dc->SetPixel(x, y, 0x00FFFFFF);
    }
    std::uint32_t* row = dc->Row(1);
    ASSERT_NE(row, nullptr);
    row[5] = 0x00445566;
    EXPECT_EQ(dc->Row(-1), nullptr);
    EXPECT_EQ(dc->Row(5), nullptr);
    ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);
    EXPECT_GT(surface->Version(), before);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            std::uint32_t expected = kSentinel;
            if (x == 0 && y == 0) expected = 0x00FF0000;
            if (x == 6 && y == 4) expected = 0x000000FF;
            if (x == 3 && y == 2) expected = 0x00112233;
            if (x == 5 && y == 1) expected = 0x00445566;
            EXPECT_EQ(surface->Row(y)[x], expected) << x << "," << y;
        }
    }
}

// Only one device context is handed out at a time: a second GetDC fails and writes null, ReleaseDC
// is refused on another surface and on a second release, and after a proper release GetDC works
// again.
TEST_F(SurfaceTest, OneDeviceContextAtATime) {
    Ref<IDirectDrawSurface7> surface(Make(7, 5));
    DeviceContext* dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK);
    DeviceContext* second = nullptr;
    EXPECT_NE(surface->GetDC(&second), DD_OK);
    EXPECT_EQ(second, nullptr);
    Ref<IDirectDrawSurface7> other(Make(7, 5));
    EXPECT_EQ(other->ReleaseDC(dc), DDERR_INVALIDPARAMS);
    EXPECT_EQ(surface->ReleaseDC(dc), DD_OK);
    EXPECT_EQ(surface->ReleaseDC(dc), DDERR_INVALIDPARAMS);
    ASSERT_EQ(surface->GetDC(&second), DD_OK);
    EXPECT_EQ(surface->ReleaseDC(second), DD_OK);
}

// ---------------------------------------------------------------------------------------------
// Lost surfaces

TEST_F(SurfaceTest, LostSurfacesRefuseDrawingUntilRestoredAndKeepTheirPixels) {
    // One surface per memory kind shows the loss hits both. Every drawing call and GetDC then
    // return DDERR_SURFACELOST, yet restored surfaces keep their pixels: the final copy yields the
    // painted picture.
    Ref<IDirectDrawSurface7> a(Make(7, 5, DDSCAPS_SYSTEMMEMORY));
    Ref<IDirectDrawSurface7> b(Make(7, 5, DDSCAPS_VIDEOMEMORY));
    Paint(a.get());
    PaintWith(b.get(), kSentinel);
    faults.LoseAllSurfaces();
    EXPECT_EQ(a->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(b->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(b->BltFast(0, 0, a.get(), nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(b->Blt(nullptr, a.get(), nullptr, 0, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(Fill(b.get(), nullptr, 0), DDERR_SURFACELOST);
    DeviceContext* dc = nullptr;
    EXPECT_EQ(a->GetDC(&dc), DDERR_SURFACELOST);
    EXPECT_EQ(dc, nullptr);

    // Restoring the destination only is not enough: the source is still lost.
    EXPECT_EQ(b->Restore(), DD_OK);
    EXPECT_EQ(b->IsLost(), DD_OK);
    EXPECT_EQ(b->BltFast(0, 0, a.get(), nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(a->Restore(), DD_OK);
    EXPECT_EQ(a->Restore(), DD_OK);  // restoring a surface that is not lost is harmless
    ASSERT_EQ(b->BltFast(0, 0, a.get(), nullptr, 0), DD_OK);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(b->Row(y)[x], PictureAt(x, y));
    }

    // A surface made after the loss is not lost.
    Ref<IDirectDrawSurface7> c(Make(3, 3));
    // The loss marks only the surfaces existing at that moment.
    EXPECT_EQ(c->IsLost(), DD_OK);
}

}  // namespace

namespace {}  // namespace
