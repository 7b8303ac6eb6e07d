// The display object, the primary surface on a screen with its clipper, reference counting, and
// every injectable fault of the software display.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "tests/platform/ddraw_test_support.h"

using namespace ddraw;
using namespace ddraw_test;

namespace {

class DisplayTest : public ::testing::Test {
  protected:
    // Creating the display through the probe ties it to `screen` and to this probe's fault flags.
    // The window handle 7 and the client rectangle (10,8)-(30,20), which is 20 x 12, are what
    // every clipper-based test below measures against. ASSERT here ends the test before any body
    // runs if creation fails.
    void SetUp() override {
        ASSERT_EQ(faults.Create(&screen, display.out()), DD_OK);
        screen.window = 7;
        screen.client = win::RECT{10, 8, 30, 20};
    }

    // Returns a raw pointer holding one reference that the caller owns; callers either wrap it in
    // Ref or release it by hand. EXPECT is used rather than ASSERT because gtest's ASSERT macros
    // can only appear in functions returning void.
    IDirectDrawSurface7* MakePrimary() {
        IDirectDrawSurface7* surface = nullptr;
        DDSURFACEDESC2 desc = PrimaryDesc();
        EXPECT_EQ(display->CreateSurface(&desc, &surface, nullptr), DD_OK);
        return surface;
    }
    // A system-memory off-screen surface, painted by Paint so that pixel (x,y) holds
    // PictureAt(x,y); painting is skipped when creation failed, leaving the null result for the
    // caller's own check.
    IDirectDrawSurface7* MakePicture(int width, int height) {
        IDirectDrawSurface7* surface = nullptr;
        DDSURFACEDESC2 desc = OffscreenDesc(static_cast<DWORD>(width), static_cast<DWORD>(height),
                                            DDSCAPS_SYSTEMMEMORY);
        EXPECT_EQ(display->CreateSurface(&desc, &surface, nullptr), DD_OK);
        if (surface != nullptr) Paint(surface);
        return surface;
    }
    // Window 0 leaves the clipper with no window, and the tests show such a clipper limits drawing
    // only to the screen bounds.
    IDirectDrawClipper* MakeClipper(win::HWND window) {
        IDirectDrawClipper* clipper = nullptr;
        EXPECT_EQ(display->CreateClipper(0, &clipper, nullptr), DD_OK);
        if (clipper != nullptr && window != 0) {
            EXPECT_EQ(clipper->SetHWnd(0, window), DD_OK);
        }
        return clipper;
    }

    // Expects the screen to hold the picture copied 1:1 from (pictureX, pictureY) at `to`,
    // cut to `visible`, and to be untouched everywhere else.
    void ExpectScreen(const win::RECT& to, const win::RECT& visible, int pictureX, int pictureY) {
        // Every screen pixel is checked, not just the target, so a stray write anywhere fails. A
        // drawn pixel maps back by subtracting the target's origin: with `to` at (-2,-3) and
        // picture offset 0, screen (0,0) must hold PictureAt(2,3).
        for (int y = 0; y < screen.bounds.bottom; ++y) {
            for (int x = 0; x < screen.bounds.right; ++x) {
                bool drawn = x >= to.left && x < to.right && y >= to.top && y < to.bottom &&
                             x >= visible.left && x < visible.right && y >= visible.top &&
                             y < visible.bottom;
                std::uint32_t expected =
                    drawn ? PictureAt(x - to.left + pictureX, y - to.top + pictureY)
                          : TestScreen::kUntouched;
                // ASSERT stops at the first bad pixel so a wrong copy reports once instead of for
                // the whole screen.
                ASSERT_EQ(screen.At(x, y), expected) << x << "," << y;
            }
        }
    }

    // Members are destroyed in reverse order, so `display` is released while `screen` and `faults`
    // still exist.
    FaultProbe faults;
    TestScreen screen;
    Ref<IDirectDraw7> display;
};

// Without a clipper, drawing is cut only to the 64 x 48 screen, and each presentation is logged in
// `screen.shown` with window 0 and the clipped area.
TEST_F(DisplayTest, PrimarySurfaceWithoutClipperDrawsOnTheWholeScreenClipped) {
    Ref<IDirectDrawSurface7> primary(MakePrimary());
    Ref<IDirectDrawSurface7> picture(MakePicture(9, 7));
    EXPECT_EQ(primary->Width(), 64);
    EXPECT_EQ(primary->Height(), 48);
    // The primary surface exposes no pixel rows; its copies go straight to the screen.
    EXPECT_EQ(primary->Row(0), nullptr);
    win::RECT to{-2, -3, 7, 4};
    win::RECT from{0, 0, 9, 7};
    // A 1:1 copy whose target starts left of and above the screen: clipping must drop source
    // columns 0-1 and rows 0-2, giving the shown area (0,0)-(7,4).
    ASSERT_EQ(primary->Blt(&to, picture.get(), &from, 0, nullptr), DD_OK);
    ASSERT_EQ(screen.shown.size(), 1u);
    EXPECT_EQ(screen.shown[0].window, 0);
    EXPECT_EQ(screen.shown[0].area, (win::RECT{0, 0, 7, 4}));
    ExpectScreen(to, screen.bounds, 0, 0);

    // Clearing the pixels keeps the first copy from being mistaken for part of the second.
    screen.pixels.assign(screen.pixels.size(), TestScreen::kUntouched);
    win::RECT corner{60, 44, 69, 51};
    // The target (60,44)-(69,51) runs past the right and bottom edges, so only 4 x 4 pixels reach
    // the screen.
    ASSERT_EQ(primary->Blt(&corner, picture.get(), &from, 0, nullptr), DD_OK);
    EXPECT_EQ(screen.shown.back().area, (win::RECT{60, 44, 64, 48}));
    ExpectScreen(corner, screen.bounds, 0, 0);
}

// Each target overlaps the client area (10,8)-(30,20) from a different side; for (5,5)-(30,22),
// only x 10..29 and y 8..19 may change.
TEST_F(DisplayTest, ClipperKeepsDrawingInsideItsWindowsClientArea) {
    Ref<IDirectDrawSurface7> primary(MakePrimary());
    Ref<IDirectDrawClipper> clipper(MakeClipper(screen.window));
    ASSERT_EQ(primary->SetClipper(clipper.get()), DD_OK);
    Ref<IDirectDrawSurface7> picture(MakePicture(25, 17));
    win::RECT from{0, 0, 25, 17};
    for (win::RECT to : {win::RECT{5, 5, 30, 22}, win::RECT{12, 2, 37, 19},
                         win::RECT{20, 15, 45, 32}, win::RECT{11, 9, 36, 26}}) {
        SCOPED_TRACE(std::to_string(to.left) + "," + std::to_string(to.top));
        screen.pixels.assign(screen.pixels.size(), TestScreen::kUntouched);
        ASSERT_EQ(primary->Blt(&to, picture.get(), &from, 0, nullptr), DD_OK);
        // With a clipper attached, each presentation names the clipper's window.
        EXPECT_EQ(screen.shown.back().window, screen.window);
        ExpectScreen(to, screen.client, 0, 0);
    }

    // A window that shows no client area (minimised) takes nothing.
    screen.shown.clear();
    // An empty client rectangle makes the copy a successful no-op: nothing is presented at all.
    screen.client = win::RECT{};
    win::RECT to{0, 0, 25, 17};
    EXPECT_EQ(primary->Blt(&to, picture.get(), &from, 0, nullptr), DD_OK);
    EXPECT_TRUE(screen.shown.empty());
}

// A clipper with no window, and a clipper detached by SetClipper(nullptr), both fall back to the
// screen bounds and report window 0.
TEST_F(DisplayTest, ClipperWithoutWindowAndDetachedClipperLimitOnlyToTheScreen) {
    Ref<IDirectDrawSurface7> primary(MakePrimary());
    Ref<IDirectDrawSurface7> picture(MakePicture(9, 7));
    win::RECT to{0, 0, 9, 7};
    {
        Ref<IDirectDrawClipper> noWindow(MakeClipper(0));
        ASSERT_EQ(primary->SetClipper(noWindow.get()), DD_OK);
        // A null source rectangle copies the whole 9 x 7 picture, so this copy is 1:1.
        ASSERT_EQ(primary->Blt(&to, picture.get(), nullptr, 0, nullptr), DD_OK);
        EXPECT_EQ(screen.shown.back().window, 0);
        ExpectScreen(to, screen.bounds, 0, 0);
    }
    Ref<IDirectDrawClipper> clipper(MakeClipper(screen.window));
    ASSERT_EQ(primary->SetClipper(clipper.get()), DD_OK);
    ASSERT_EQ(primary->SetClipper(nullptr), DD_OK);
    screen.pixels.assign(screen.pixels.size(), TestScreen::kUntouched);
    ASSERT_EQ(primary->Blt(&to, picture.get(), nullptr, 0, nullptr), DD_OK);
    EXPECT_EQ(screen.shown.back().window, 0);
    ExpectScreen(to, screen.bounds, 0, 0);
}

// The 5 x 3 picture scaled into 10 x 6 at the client's top-left corner covers each source pixel
// with a 2 x 2 block, e.g. screen (13,9) holds PictureAt(1,0).
TEST_F(DisplayTest, ScaledCopyAndFillOnThePrimarySurface) {
    Ref<IDirectDrawSurface7> primary(MakePrimary());
    Ref<IDirectDrawClipper> clipper(MakeClipper(screen.window));
    ASSERT_EQ(primary->SetClipper(clipper.get()), DD_OK);
    Ref<IDirectDrawSurface7> picture(MakePicture(5, 3));
    win::RECT to{10, 8, 20, 14};  // doubled
    ASSERT_EQ(primary->Blt(&to, picture.get(), nullptr, 0, nullptr), DD_OK);
    for (int y = 8; y < 14; ++y) {
        for (int x = 10; x < 20; ++x) {
            EXPECT_EQ(screen.At(x, y), PictureAt((x - 10) / 2, (y - 8) / 2)) << x << "," << y;
        }
    }
    DDBLTFX fx{};
    fx.dwSize = kBltFxSize;
    fx.dwFillColor = 0x00010203;
    // The fill rectangle cut to the client (10,8)-(30,20) leaves only (10,8)-(15,10) to be filled.
    win::RECT fill{0, 0, 15, 10};
    ASSERT_EQ(primary->Blt(&fill, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            bool filled = x >= 10 && x < 15 && y >= 8 && y < 10;
            if (filled) {
                EXPECT_EQ(screen.At(x, y), 0x00010203u) << x << "," << y;
            } else if (x < 10 || y < 8) {
                EXPECT_EQ(screen.At(x, y), TestScreen::kUntouched) << x << "," << y;
            }
        }
    }
    // (15,9) lies just right of the fill, and the doubled copy put PictureAt((15-10)/2,(9-8)/2) =
    // PictureAt(2,0) there.
    EXPECT_EQ(screen.At(15, 9), PictureAt(2, 0));  // the copy beside the fill is still there
}

// The primary surface cannot be read: Blt and BltFast from it fail, GetDC fails and leaves the out
// pointer null, and the refused copies leave the picture's pixels as painted.
TEST_F(DisplayTest, PrimarySurfaceIsNoSourceAndHasNoDeviceContext) {
    Ref<IDirectDrawSurface7> primary(MakePrimary());
    Ref<IDirectDrawSurface7> picture(MakePicture(9, 7));
    EXPECT_NE(picture->Blt(nullptr, primary.get(), nullptr, 0, nullptr), DD_OK);
    EXPECT_NE(picture->BltFast(0, 0, primary.get(), nullptr, 0), DD_OK);
    DeviceContext* dc = nullptr;
    EXPECT_NE(primary->GetDC(&dc), DD_OK);
    EXPECT_EQ(dc, nullptr);
    EXPECT_EQ(picture->Row(0)[0], PictureAt(0, 0));
}

// LoseAllSurfaces marks both surfaces lost; a copy then fails with DDERR_SURFACELOST and presents
// nothing. Both surfaces are restored before the copy, because a lost source also blocks copying.
TEST_F(DisplayTest, LostPrimarySurfaceShowsNothingUntilRestored) {
    Ref<IDirectDrawSurface7> primary(MakePrimary());
    Ref<IDirectDrawSurface7> picture(MakePicture(9, 7));
    faults.LoseAllSurfaces();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Blt(nullptr, picture.get(), nullptr, 0, nullptr), DDERR_SURFACELOST);
    EXPECT_TRUE(screen.shown.empty());
    ASSERT_EQ(primary->Restore(), DD_OK);
    ASSERT_EQ(picture->Restore(), DD_OK);
    win::RECT to{0, 0, 9, 7};
    ASSERT_EQ(primary->Blt(&to, picture.get(), nullptr, 0, nullptr), DD_OK);
    ExpectScreen(to, screen.bounds, 0, 0);
}

// The reported mode is the test screen's 64 x 48. A descriptor whose dwSize is 8, a null
// descriptor, and DirectDrawCreateEx with no out pointer are each refused.
TEST_F(DisplayTest, DisplayModeQueryWantsAFullDescriptor) {
    DDSURFACEDESC2 mode{};
    mode.dwSize = kSurfaceDescSize;
    ASSERT_EQ(display->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.dwWidth, 64u);
    EXPECT_EQ(mode.dwHeight, 48u);
    DDSURFACEDESC2 shortDesc{};
    shortDesc.dwSize = 8;
    EXPECT_EQ(display->GetDisplayMode(&shortDesc), DDERR_INVALIDPARAMS);
    EXPECT_EQ(display->GetDisplayMode(nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(DirectDrawCreateEx(&screen, nullptr), DDERR_INVALIDPARAMS);
}

// ---------------------------------------------------------------------------------------------
// References

// The callers' releases that the display's probe hears while the log lives.
struct ReleaseLog {
    // One heard release: the object's address and the reference count the release left.
    struct Entry {
        const void* object;
        DWORD remaining;
    };
    std::vector<Entry> entries;
    FaultProbe& probe;
    // The hook captures `this`, so the log must stay where it was built for as long as the hook is
    // installed.
    explicit ReleaseLog(FaultProbe& heard) : probe(heard) {
        probe.onRelease = [this](const void* object, DWORD remaining) {
            entries.push_back({object, remaining});
        };
    }
    // Clearing the hook keeps later releases from writing into a destroyed log.
    ~ReleaseLog() { probe.onRelease = nullptr; }
};

// Counts traced through the log: AddRef 2, Release 1 (primary,1); the clipper drops to 1 because
// the primary surface holds it (clipper,1); the primary's last release gives (primary,0) and frees
// the clipper without a hook call; the display's release is the fourth entry.
TEST_F(DisplayTest, ReferencesAreCountedAndTheHookHearsEveryCallersRelease) {
    ReleaseLog log(faults);
    IDirectDrawSurface7* primary = MakePrimary();
    IDirectDrawClipper* clipper = MakeClipper(screen.window);
    ASSERT_EQ(primary->SetClipper(clipper), DD_OK);
    EXPECT_EQ(primary->AddRef(), 2u);
    EXPECT_EQ(primary->Release(), 1u);
    // The clipper lives on while the primary surface holds it, and still clips.
    EXPECT_EQ(clipper->Release(), 1u);
    Ref<IDirectDrawSurface7> picture(MakePicture(40, 30));
    // With null rectangles the copy targets the whole primary surface, and the clipper cuts it to
    // exactly the client area.
    ASSERT_EQ(primary->Blt(nullptr, picture.get(), nullptr, 0, nullptr), DD_OK);
    EXPECT_EQ(screen.shown.back().window, screen.window);
    EXPECT_EQ(screen.shown.back().area, screen.client);
    EXPECT_EQ(primary->Release(), 0u);  // gives back the clipper too; no hook call for that
    // The pointer is taken out of the Ref so the fixture's destructor does not release the display
    // a second time.
    IDirectDraw7* object = display.p;
    display.p = nullptr;
    EXPECT_EQ(object->Release(), 0u);

    ASSERT_EQ(log.entries.size(), 4u);
    // Only addresses are compared; the objects behind them are gone by now.
    EXPECT_EQ(log.entries[0].object, primary);
    EXPECT_EQ(log.entries[0].remaining, 1u);
    EXPECT_EQ(log.entries[1].object, clipper);
    EXPECT_EQ(log.entries[1].remaining, 1u);
    EXPECT_EQ(log.entries[2].object, primary);
    EXPECT_EQ(log.entries[2].remaining, 0u);
    EXPECT_EQ(log.entries[3].object, object);
    // Surfaces do not depend on the display object that made them.
    EXPECT_EQ(picture->Row(29)[39], PictureAt(39, 29));
}

// ---------------------------------------------------------------------------------------------
// Faults

struct FaultCase {
    const char* name;
    // Pointer to the Faults flag this case sets, applied as (*probe).*fault.
    bool Faults::*fault;
    // Runs the operation the fault aims at and returns its result; `out` is set to whether the
    // object it should have made exists.
    std::function<HRESULT(IDirectDraw7*, TestScreen&, bool& made, FaultProbe& probe)> run;
};

// Creates and at once releases a surface, reporting through `made` whether an object came out. The
// descriptor is taken by value so temporaries such as PrimaryDesc() can be passed.
HRESULT MakeSurface(IDirectDraw7* display, DDSURFACEDESC2 desc, bool& made) {
    IDirectDrawSurface7* surface = nullptr;
    HRESULT result = display->CreateSurface(&desc, &surface, nullptr);
    made = surface != nullptr;
    if (surface != nullptr) surface->Release();
    return result;
}

// Each row pairs one fault flag with an operation it must break; the three copy rows share
// Faults::copy, so one flag covers Blt, BltFast and copies onto the screen.
const FaultCase kFaults[] = {
    {"createDisplay", &Faults::createDisplay,
     [](IDirectDraw7*, TestScreen& screen, bool& made, FaultProbe& probe) {
         IDirectDraw7* object = nullptr;
         // This row builds a second display through the same probe, so the fault is tested on
         // creation itself rather than on the fixture's display.
         HRESULT result = probe.Create(&screen, &object);
         made = object != nullptr;
         if (object != nullptr) object->Release();
         return result;
     }},
    {"setCooperativeLevel", &Faults::setCooperativeLevel,
     [](IDirectDraw7* d, TestScreen&, bool&, FaultProbe&) {
         return d->SetCooperativeLevel(7, DDSCL_NORMAL | DDSCL_NOWINDOWCHANGES);
     }},
    {"getDisplayMode", &Faults::getDisplayMode,
     [](IDirectDraw7* d, TestScreen&, bool&, FaultProbe&) {
         DDSURFACEDESC2 mode{};
         mode.dwSize = kSurfaceDescSize;
         return d->GetDisplayMode(&mode);
     }},
    {"createPrimary", &Faults::createPrimary,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe&) {
         return MakeSurface(d, PrimaryDesc(), made);
     }},
    {"createOffscreen", &Faults::createOffscreen,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe&) {
         return MakeSurface(d, OffscreenDesc(9, 9), made);
     }},
    {"createSystemMemory", &Faults::createSystemMemory,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe&) {
         return MakeSurface(d, OffscreenDesc(9, 9, DDSCAPS_SYSTEMMEMORY), made);
     }},
    {"createVideoMemory", &Faults::createVideoMemory,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe&) {
         return MakeSurface(d, OffscreenDesc(9, 9, DDSCAPS_VIDEOMEMORY), made);
     }},
    {"createClipper", &Faults::createClipper,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe&) {
         IDirectDrawClipper* clipper = nullptr;
         HRESULT result = d->CreateClipper(0, &clipper, nullptr);
         made = clipper != nullptr;
         if (clipper != nullptr) clipper->Release();
         return result;
     }},
    {"clipperSetHWnd", &Faults::clipperSetHWnd,
     [](IDirectDraw7* d, TestScreen&, bool&, FaultProbe&) {
         Ref<IDirectDrawClipper> clipper;
         // The creation result is left unchecked; only the SetHWnd call is under test, and only
         // one flag is ever set.
         d->CreateClipper(0, clipper.out(), nullptr);
         HRESULT result = clipper->SetHWnd(0, 7);
         // On failure the clipper must keep no window, shown as Window() 0.
         EXPECT_EQ(clipper->Window(), result == DD_OK ? 7 : 0);
         return result;
     }},
    {"setClipper", &Faults::setClipper,
     [](IDirectDraw7* d, TestScreen&, bool&, FaultProbe&) {
         Ref<IDirectDrawClipper> clipper;
         d->CreateClipper(0, clipper.out(), nullptr);
         Ref<IDirectDrawSurface7> primary;
         DDSURFACEDESC2 desc = PrimaryDesc();
         d->CreateSurface(&desc, primary.out(), nullptr);
         return primary->SetClipper(clipper.get());
     }},
    {"getDC", &Faults::getDC,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe&) {
         Ref<IDirectDrawSurface7> surface;
         DDSURFACEDESC2 desc = OffscreenDesc(9, 9);
         d->CreateSurface(&desc, surface.out(), nullptr);
         DeviceContext* dc = nullptr;
         HRESULT result = surface->GetDC(&dc);
         made = dc != nullptr;
         // The context is handed back only when one was given, so a failed GetDC leaves nothing to
         // release.
         if (dc != nullptr) surface->ReleaseDC(dc);
         return result;
     }},
    {"fill", &Faults::fill,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe&) {
         Ref<IDirectDrawSurface7> surface;
         DDSURFACEDESC2 desc = OffscreenDesc(9, 9);
         d->CreateSurface(&desc, surface.out(), nullptr);
         DDBLTFX fx{};
         fx.dwSize = kBltFxSize;
         fx.dwFillColor = 0x00FF00FF;
         HRESULT result =
             surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
         // (8,8) is the last pixel of the 9 x 9 surface, which starts at zero, so finding the fill
         // colour there means the fill reached the end.
         made = surface->Row(8)[8] == 0x00FF00FFu;  // the fill landed
         return result;
     }},
    {"copy by Blt", &Faults::copy,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe&) {
         Ref<IDirectDrawSurface7> from, to;
         DDSURFACEDESC2 desc = OffscreenDesc(9, 9);
         d->CreateSurface(&desc, from.out(), nullptr);
         d->CreateSurface(&desc, to.out(), nullptr);
         Paint(from.get());
         HRESULT result = to->Blt(nullptr, from.get(), nullptr, DDBLT_WAIT, nullptr);
         made = to->Row(8)[8] == PictureAt(8, 8);
         return result;
     }},
    {"copy by BltFast", &Faults::copy,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe&) {
         Ref<IDirectDrawSurface7> from, to;
         DDSURFACEDESC2 desc = OffscreenDesc(9, 9);
         d->CreateSurface(&desc, from.out(), nullptr);
         d->CreateSurface(&desc, to.out(), nullptr);
         Paint(from.get());
         HRESULT result = to->BltFast(0, 0, from.get(), nullptr, DDBLTFAST_WAIT);
         made = to->Row(8)[8] == PictureAt(8, 8);
         return result;
     }},
    {"copy onto the screen", &Faults::copy,
     [](IDirectDraw7* d, TestScreen& screen, bool& made, FaultProbe&) {
         Ref<IDirectDrawSurface7> from, primary;
         DDSURFACEDESC2 desc = OffscreenDesc(9, 9);
         d->CreateSurface(&desc, from.out(), nullptr);
         DDSURFACEDESC2 primaryDesc = PrimaryDesc();
         d->CreateSurface(&primaryDesc, primary.out(), nullptr);
         Paint(from.get());
         HRESULT result = primary->Blt(nullptr, from.get(), nullptr, 0, nullptr);
         // Presentation is judged by `screen.shown`, which the test clears before the faulted run.
         made = !screen.shown.empty();
         return result;
     }},
    {"restore", &Faults::restore,
     [](IDirectDraw7* d, TestScreen&, bool& made, FaultProbe& probe) {
         Ref<IDirectDrawSurface7> surface;
         DDSURFACEDESC2 desc = OffscreenDesc(9, 9);
         d->CreateSurface(&desc, surface.out(), nullptr);
         // The surface is lost first so Restore has something to undo; `made` reports whether it
         // came back.
         probe.LoseAllSurfaces();
         HRESULT result = surface->Restore();
         made = surface->IsLost() == DD_OK;
         return result;
     }},
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

// A clean run must succeed and produce its object; with only this case's flag set, the same run
// must fail and, where the operation makes something, leave nothing behind.
TEST_P(FaultTest, OperationFailsOnlyWhileItsFaultIsInjected) {
    const FaultCase& c = GetParam();
    FaultProbe faults;
    TestScreen screen;
    Ref<IDirectDraw7> display;
    // The case builds its own probe, screen and display because a parameterised test cannot use
    // DisplayTest's fixture.
    ASSERT_EQ(faults.Create(&screen, display.out()), DD_OK);

    // `made` starts true because some operations never write it; this keeps the clean-run check
    // from failing for them.
    bool made = true;
    EXPECT_EQ(c.run(display.get(), screen, made, faults), DD_OK) << "without the fault";
    EXPECT_TRUE(made);

    // Clearing the presentation log keeps the clean run's presentation from counting as made by
    // the faulted run.
    screen.shown.clear();
    (*faults).*c.fault = true;
    made = true;
    EXPECT_NE(c.run(display.get(), screen, made, faults), DD_OK) << "with the fault";
    // These four operations either create nothing or their run never sets `made`, so the no-result
    // check does not apply to them.
    if (c.fault != &Faults::setCooperativeLevel && c.fault != &Faults::getDisplayMode &&
        c.fault != &Faults::clipperSetHWnd && c.fault != &Faults::setClipper) {
        EXPECT_FALSE(made) << "a failed operation leaves no result behind";
    }

    // No other fault is in force: every other operation still works.
    Faults only{};
    // The probe's flags, reached through *faults, must match byte for byte a Faults with only this
    // flag set, so running the operation must not have changed any other flag.
    only.*c.fault = true;
    EXPECT_TRUE(std::memcmp(&*faults, &only, sizeof only) == 0);
}

// The three creation flags each refuse exactly one memory kind: createOffscreen only the
// descriptor with no memory flag, createSystemMemory only DDSCAPS_SYSTEMMEMORY, createVideoMemory
// only DDSCAPS_VIDEOMEMORY. The display is made without a screen, since only off-screen surfaces
// are needed.
TEST(FaultMemoryKinds, EachMemoryKindFailsOnItsOwn) {
    FaultProbe faults;
    Ref<IDirectDraw7> display;
    ASSERT_EQ(faults.Create(nullptr, display.out()), DD_OK);
    struct Case {
        bool Faults::*fault;
        DWORD refused;
    };
    for (Case c : {Case{&Faults::createOffscreen, 0},
                   Case{&Faults::createSystemMemory, DDSCAPS_SYSTEMMEMORY},
                   Case{&Faults::createVideoMemory, DDSCAPS_VIDEOMEMORY}}) {
        *faults = Faults{};
        (*faults).*c.fault = true;
        for (DWORD memory : {DWORD{0}, DDSCAPS_SYSTEMMEMORY, DDSCAPS_VIDEOMEMORY}) {
            bool made = false;
            HRESULT result = MakeSurface(display.get(), OffscreenDesc(3, 2, memory), made);
            // With createSystemMemory set, asking for 0 or DDSCAPS_VIDEOMEMORY succeeds and
            // DDSCAPS_SYSTEMMEMORY fails.
            EXPECT_EQ(result == DD_OK, memory != c.refused) << c.refused << " asked " << memory;
            EXPECT_EQ(made, memory != c.refused);
        }
    }
}

// Test names keep only the letters and digits of each case name, e.g. "copy by Blt" becomes
// "copybyBlt"; gtest rejects other characters, and the three copy rows stay distinct.
INSTANTIATE_TEST_SUITE_P(Each, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 // The cast avoids passing a negative char to std::isalnum, where
                                 // the behaviour is undefined.
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

}  // namespace
