// Frames as the window shows them: each timer tick composes the back buffer and copies the
// 600 x 480 view to client point (10, 10), 1:1 below 600 pixels of width and scaled above. The
// tests read the window's client pixels.
#include "display/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/display/display_test_support.h"

using namespace display_test;

namespace {

constexpr std::uint32_t kSentinel = 0x00C0FFEE;
constexpr int kViewX = 10, kViewY = 10, kViewW = 600, kViewH = 480;

// A distinct, never-black colour for every position of a picture up to 1024 x 1024; the row and
// the column sit in different bits, so a transposed or flipped picture shows.
std::uint32_t Pic(int x, int y) {
    return 0x100000u | (static_cast<std::uint32_t>(y & 0x3FF) << 10) |
           static_cast<std::uint32_t>(x & 0x3FF);
}

using PixelFn = std::function<std::uint32_t(int, int)>;

// Fills the window's client area with the sentinel, so that what a frame draws shows.
void CoverClientArea(DisplayHarness& h) {
    ASSERT_NE(h.platform.Window(h.Hwnd()), nullptr);
    h.platform.CoverClientArea(h.Hwnd(), kSentinel);
}

// Compares the view and a one-pixel border around it with `expected` (view coordinates; the
// border must be untouched). Reports the first few differences only.
void ExpectView(DisplayHarness& h, const PixelFn& expected) {
    auto* window = h.platform.Window(h.Hwnd());
    ASSERT_NE(window, nullptr);
    ASSERT_GE(window->client.right, kViewX + kViewW + 1);
    ASSERT_GE(window->client.bottom, kViewY + kViewH + 1);
    int wrong = 0;
    for (int y = -1; y <= kViewH; ++y) {
        for (int x = -1; x <= kViewW; ++x) {
            bool border = x < 0 || y < 0 || x == kViewW || y == kViewH;
            std::uint32_t want = border ? kSentinel : expected(x, y);
            std::uint32_t got =
                window->clientPixels[static_cast<std::size_t>(kViewY + y) * window->client.right +
                                     (kViewX + x)];
            if (got != want && ++wrong <= 5) {
                ADD_FAILURE() << "view pixel " << x << "," << y << ": got " << std::hex << got
                              << ", want " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

std::uint32_t Black(int, int) { return 0; }

// Source position of view position `at` when `size` source pixels are scaled into `view`: the
// pixel under the centre.
int Scaled(int at, int size, int view) {
    return static_cast<int>((2 * std::int64_t{at} + 1) * size / (2 * std::int64_t{view}));
}

struct FrameCase {
    const char* name;
    int width, height;  // the picture; 0 x 0 with `paint` empty: none was ever loaded
    PixelFn paint;
    int loaded;
    bool dropSurface;  // the til surface is gone while `loaded` stays (a decoder's failure)
    PixelFn expected;  // the view
};

std::vector<FrameCase> FrameCases() {
    return {
        {"nothing loaded", 0, 0, nullptr, 0, false, Black},
        {"320x200 one to one", 320, 200, Pic, 1, false,
         [](int x, int y) { return x < 320 && y < 200 ? Pic(x, y) : 0u; }},
        {"599 wide one to one", 599, 300, Pic, 1, false,
         [](int x, int y) { return x < 599 && y < 300 ? Pic(x, y) : 0u; }},
        {"600 wide scaled", 600, 300, Pic, 1, false,
         [](int x, int y) { return Pic(x, Scaled(y, 300, 480)); }},
        {"500x700 shows its top rows unscaled", 500, 700, Pic, 1, false,
         [](int x, int y) { return x < 500 ? Pic(x, y) : 0u; }},
        {"900x720 at two thirds", 900, 720,
         // 3 x 3 blocks: two thirds of a block is 2 x 2 view pixels.
         [](int x, int y) { return Pic(x / 3, y / 3); }, 1, false,
         [](int x, int y) { return Pic(x / 2, y / 2); }},
        {"loaded 0 shows no picture", 320, 200, Pic, 0, false, Black},
        {"loaded 2 shows no picture", 320, 200, Pic, 2, false, Black},
        {"loaded -1 shows no picture", 700, 600, Pic, -1, false, Black},
        {"til surface missing while loaded", 320, 200, Pic, 1, true, Black},
        {"wide til surface missing while loaded", 900, 720, Pic, 1, true, Black},
        {"picture larger than the back buffer", 1000, 1000, Pic, 1, false,
         [](int x, int y) {
             // Only the back buffer's 900 x 900 pixels exist; the rest of the view is not drawn.
             int sx = Scaled(x, 1000, 600), sy = Scaled(y, 1000, 480);
             return sx < 900 && sy < 900 ? Pic(sx, sy) : kSentinel;
         }},
        {"empty picture", 0, 0, Pic, 1, false, Black},
    };
}

struct TimerCase {
    FrameCase frame;
    std::uintptr_t timer;
};

class FrameTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(FrameTest, TickShowsTheView) {
    const FrameCase& c = GetParam().frame;
    DisplayHarness h;
    bool checked = false;
    h.platform.Post([&] {
        DisplayState& d = h.Display();
        if (c.paint) LoadPicture(d, h.dialog.commands.tilImage, c.width, c.height, c.paint);
        h.dialog.commands.display.loaded = c.loaded;
        if (c.dropSurface) ReleaseImageSurface(d);
        CoverClientArea(h);
    });
    h.platform.PostTimer(GetParam().timer);
    h.platform.Post([&] {
        checked = true;
        ExpectView(h, c.expected);
    });
    h.Run();
    EXPECT_TRUE(checked);
}

std::vector<TimerCase> TimerCases() {
    std::vector<TimerCase> out;
    for (std::uintptr_t timer : {1u, 2u}) {
        for (const FrameCase& c : FrameCases()) out.push_back({c, timer});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Pictures, FrameTest, ::testing::ValuesIn(TimerCases()),
                         [](const ::testing::TestParamInfo<TimerCase>& info) {
                             std::string name;
                             for (const char* p = info.param.frame.name; *p != '\0'; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name + "_timer" + std::to_string(info.param.timer);
                         });

// Queues `setUp` and then one tick of timer 2 for the viewer's modal loop.
void Tick(DisplayHarness& h, std::function<void()> setUp) {
    h.platform.Post(std::move(setUp));
    h.platform.PostTimer(2);
}

TEST(Frame, CoveredViewIsCompleteAgainAfterTheNextTick) {
    DisplayHarness h;
    Tick(h, [&] { LoadPicture(h.Display(), h.dialog.commands.tilImage, 320, 200, Pic); });
    Tick(h, [&] { CoverClientArea(h); });
    h.platform.Post(
        [&] { ExpectView(h, [](int x, int y) { return x < 320 && y < 200 ? Pic(x, y) : 0u; }); });
    h.Run();
}

TEST(Frame, NoFrameIsDrawnWithoutTheDisplay) {
    DisplayHarness h;
    h.faults->createDisplay = true;
    bool checked = false;
    Tick(h, [&] {
        h.faults->createDisplay = false;
        // A decoder gets no til surface.
        EXPECT_EQ(CreateImageSurface(h.Display(), 7, 5, 1), nullptr);
        h.dialog.commands.display.loaded = 1;
        h.dialog.commands.tilImage.imgX = 700;
        h.dialog.commands.tilImage.imgY = 500;
        CoverClientArea(h);
    });
    h.platform.PostTimer(1);
    h.platform.Post([&] {
        checked = true;
        ExpectView(h, [](int, int) { return kSentinel; });
    });
    h.Run();
    EXPECT_TRUE(checked);
}

TEST(Frame, NoFrameIsDrawnWithoutABackBuffer) {
    DisplayHarness h;
    h.faults->createOffscreen = true;
    bool checked = false;
    Tick(h, [&] {
        EXPECT_NE(h.Display().primarySurface, nullptr);
        LoadPicture(h.Display(), h.dialog.commands.tilImage, 7, 5, Pic);
        CoverClientArea(h);
    });
    h.platform.Post([&] {
        checked = true;
        ExpectView(h, [](int, int) { return kSentinel; });
    });
    h.Run();
    EXPECT_TRUE(checked);
}

TEST(Frame, WithoutAnAttachedClipperFramesAreStillShown) {
    for (bool ddraw_test::Faults::*fault :
         {&ddraw_test::Faults::createClipper, &ddraw_test::Faults::setClipper}) {
        DisplayHarness h;
        (*h.faults).*fault = true;
        bool checked = false;
        Tick(h, [&] {
            LoadPicture(h.Display(), h.dialog.commands.tilImage, 320, 200, Pic);
            CoverClientArea(h);
        });
        h.platform.Post([&] {
            checked = true;
            ExpectView(h, [](int x, int y) { return x < 320 && y < 200 ? Pic(x, y) : 0u; });
        });
        h.Run();
        EXPECT_TRUE(checked);
    }
}

// The back buffer is restored only right before the copy into the window, so the first tick
// after a loss shows the back buffer as the last frame left it (its clearing and the picture's
// copy are refused while it is lost); the next tick composes the frame again.
TEST(Frame, LostSurfacesAreRestoredAndTheFrameIsComposedAgain) {
    DisplayHarness h;
    auto first = [](int x, int y) { return x < 320 && y < 200 ? Pic(x, y) : 0u; };
    auto second = [](int x, int y) { return x < 100 && y < 50 ? Pic(y, x) : 0u; };
    int checks = 0;
    Tick(h, [&] { LoadPicture(h.Display(), h.dialog.commands.tilImage, 320, 200, Pic); });
    Tick(h, [&] {
        LoadPicture(h.Display(), h.dialog.commands.tilImage, 100, 50,
                    [](int x, int y) { return Pic(y, x); });
        h.faults.LoseAllSurfaces();
        CoverClientArea(h);
    });
    h.platform.Post([&] {
        ++checks;
        ExpectView(h, first);
        EXPECT_EQ(h.Display().backBuffer->IsLost(), ddraw::DD_OK);
        EXPECT_EQ(h.Display().primarySurface->IsLost(), ddraw::DD_OK);
        EXPECT_EQ(h.Display().tilSurface->IsLost(), ddraw::DD_OK);
    });
    h.platform.PostTimer(1);
    h.platform.Post([&] {
        ++checks;
        ExpectView(h, second);
    });
    h.Run();
    EXPECT_EQ(checks, 2);
}

TEST(Frame, SurfacesThatStayLostLeaveTheViewAsItWasUntilTheyCanBeRestored) {
    DisplayHarness h;
    int checks = 0;
    Tick(h, [&] {
        LoadPicture(h.Display(), h.dialog.commands.tilImage, 320, 200, Pic);
        h.faults->restore = true;
        h.faults.LoseAllSurfaces();
        CoverClientArea(h);
    });
    h.platform.Post([&] {
        ++checks;
        ExpectView(h, [](int, int) { return kSentinel; });
        h.faults->restore = false;
    });
    h.platform.PostTimer(2);
    h.platform.PostTimer(2);
    h.platform.Post([&] {
        ++checks;
        ExpectView(h, [](int x, int y) { return x < 320 && y < 200 ? Pic(x, y) : 0u; });
    });
    h.Run();
    EXPECT_EQ(checks, 2);
}

TEST(Frame, ScaledViewShowsWhatAnEarlierPictureLeftBeyondTheClearedArea) {
    DisplayHarness h;
    bool checked = false;
    Tick(h, [&] { LoadPicture(h.Display(), h.dialog.commands.tilImage, 900, 900, Pic); });
    Tick(h, [&] {
        h.dialog.commands.display.loaded = 0;
        CoverClientArea(h);
    });
    h.platform.Post([&] {
        checked = true;
        ExpectView(h, [](int x, int y) {
            int sx = Scaled(x, 900, 600), sy = Scaled(y, 900, 480);
            return sx >= 800 || sy >= 800 ? Pic(sx, sy) : 0u;
        });
    });
    h.Run();
    EXPECT_TRUE(checked);
}

TEST(Frame, MinimisedWindowTakesNoPixels) {
    DisplayHarness h;
    bool checked = false;
    Tick(h, [&] {
        LoadPicture(h.Display(), h.dialog.commands.tilImage, 320, 200, Pic);
        CoverClientArea(h);
        h.platform.SetIconic(h.Hwnd(), true);
    });
    h.platform.Post([&] {
        checked = true;
        ExpectView(h, [](int, int) { return kSentinel; });
        h.platform.SetIconic(h.Hwnd(), false);
    });
    h.Run();
    EXPECT_TRUE(checked);
}

TEST(Frame, TickDuringADecodersMessageBoxNeverTouchesTheMissingSurface) {
    // A decoder that cannot get its til surface has released the old one and reports the
    // failure in a message box; `loaded` still holds 1 from the picture before. Ticks delivered
    // by the message box's loop show the cleared view.
    DisplayHarness h;
    int ticksInBox = 0;
    h.platform.onMessageBox = [&](const win::ScriptedPlatform::MessageBoxRecord&) {
        // The message box's own loop delivers a tick of the main window.
        CoverClientArea(h);
        h.platform.SendMessage(h.Hwnd(), win::WM_TIMER, 2, 0);
        ++ticksInBox;
        ExpectView(h, Black);
    };
    Tick(h, [&] { LoadPicture(h.Display(), h.dialog.commands.tilImage, 320, 200, Pic); });
    h.platform.Post([&] {
        ReleaseImageSurface(h.Display());
        h.faults->createSystemMemory = true;
        h.faults->createVideoMemory = true;
        h.Display().tilSurface = CreateImageSurface(h.Display(), 320, 200, 1);
        EXPECT_EQ(h.Display().tilSurface, nullptr);
        EXPECT_EQ(h.dialog.commands.display.loaded, 1);
        ShowDisplayMessage(h.Display(), "a decoder's failure", "caption");
        h.dialog.commands.display.loaded = 0;
    });
    h.Run();
    EXPECT_EQ(ticksInBox, 1);
}

// ---------------------------------------------------------------------------------------------
// The frame's own routines

TEST(FrameRoutines, ClipSourceRectCutsAtTheBounds) {
    struct Case {
        int boundsWidth, boundsHeight, x, y, width, height;
        win::RECT expected;
    };
    const Case cases[] = {
        {320, 200, 0, 0, 320, 200, {0, 0, 320, 200}},  // the frame's own call
        {20, 10, 0, 0, 8, 4, {0, 0, 8, 4}},            // inside
        {20, 10, -3, 0, 8, 4, {3, 0, 8, 4}},           // cut on the left
        {20, 10, 0, -2, 8, 4, {0, 2, 8, 4}},           // cut at the top
        {20, 10, 15, 0, 8, 4, {0, 0, 5, 4}},           // cut on the right
        {20, 10, 0, 8, 8, 4, {0, 0, 8, 2}},            // cut at the bottom
        {20, 10, 12, 6, 8, 4, {0, 0, 8, 4}},           // ends exactly at the edge
        {0, 0, 0, 0, 0, 0, {0, 0, 0, 0}},              // empty picture
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipSourceRect(c.boundsWidth, c.boundsHeight, c.x, c.y, c.width, c.height),
                  c.expected)
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
}

TEST(FrameRoutines, DrawSurfaceCopiesToThePointAndSkipsMissingSurfaces) {
    FaultProbe faults;
    DisplayState display;
    display.screen = &faults;
    ASSERT_EQ(InitDirectDraw(display, 0), 0);
    ddraw::IDirectDrawSurface7* back = CreateImageSurface(display, 11, 9, 0);
    ddraw::IDirectDrawSurface7* picture = CreateImageSurface(display, 7, 5, 1);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(picture, nullptr);
    ddraw_test::Paint(picture);
    // Placed at (2, 3) within bounds of 7 x 5, the source rectangle is cut to (0, 0)-(5, 2).
    EXPECT_EQ(DrawSurface(back, picture, 2, 3, 7, 5, 7, 5), ddraw::DD_OK);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 11; ++x) {
            bool in = x >= 2 && x < 7 && y >= 3 && y < 5;
            EXPECT_EQ(back->Row(y)[x], in ? PictureAt(x - 2, y - 3) : 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(DrawSurface(back, nullptr, 0, 0, 7, 5, 7, 5), ddraw::DD_OK);
    EXPECT_EQ(DrawSurface(nullptr, picture, 0, 0, 7, 5, 7, 5), ddraw::DD_OK);
    back->Release();
    picture->Release();
    ReleaseDirectDraw(display);
}

// Every step of a frame needs the back buffer. Without one nothing is drawn, no surface that
// exists is touched and no frame is remembered, with or without the other display objects.
TEST(FrameRoutines, PresentFrameWithoutABackBufferTouchesNothing) {
    FaultProbe faults;
    for (bool withDisplay : {false, true}) {
        DisplayState display;
        display.screen = &faults;
        if (withDisplay) {
            ASSERT_EQ(InitDirectDraw(display, 0), 0);
            display.tilSurface = CreateImageSurface(display, 7, 5, 1);
            ASSERT_NE(display.tilSurface, nullptr);
            ddraw_test::Paint(display.tilSurface);
        }
        const std::uint64_t version = withDisplay ? display.tilSurface->Version() : 0;
        TilImage image;
        display.loaded = 1;
        image.imgX = withDisplay ? 7 : 900;
        image.imgY = 5;
        PresentFrame(display, image);
        EXPECT_EQ(display.backBuffer, nullptr) << withDisplay;
        EXPECT_EQ(display.lastFrame, FrameStamp{}) << withDisplay;
        if (withDisplay) {
            EXPECT_EQ(display.tilSurface->Version(), version);
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 7; ++x)
                    EXPECT_EQ(display.tilSurface->Row(y)[x], PictureAt(x, y));
            }
            ReleaseImageSurface(display);
            ReleaseDirectDraw(display);
        }
    }
}

// A frame the display refused in part is not taken for what the screen shows: once the display
// copies again, the next tick shows the picture although nothing else changed.
TEST(Frame, AFrameTheDisplayRefusedIsComposedAgainAtTheNextTick) {
    for (bool ddraw_test::Faults::*fault : {&ddraw_test::Faults::copy, &ddraw_test::Faults::fill}) {
        DisplayHarness h;
        Tick(h, [&] {
            LoadPicture(h.Display(), h.dialog.commands.tilImage, 320, 200, Pic);
            CoverClientArea(h);
            (*h.faults).*fault = true;
        });
        h.platform.Post([&] {
            if (fault == &ddraw_test::Faults::copy)
                ExpectView(h, [](int, int) { return kSentinel; });
            (*h.faults).*fault = false;
        });
        h.platform.PostTimer(2);
        h.platform.Post([&] {
            ExpectView(h, [](int x, int y) { return x < 320 && y < 200 ? Pic(x, y) : 0u; });
        });
        h.Run();
    }
}

}  // namespace

namespace {

// While nothing changes, ticks keep presenting the same pixels and the window is not repainted;
// every change the frame depends on shows at the next tick.
TEST(Frame, IdleTicksDoNotRepaintButEveryChangeShowsAtTheNextTick) {
    DisplayHarness h;
    auto repaints = [&] { return h.platform.ClientRepaints(h.Hwnd()); };
    int before = 0;
    Tick(h, [&] {
        LoadPicture(h.Display(), h.dialog.commands.tilImage, 320, 200, Pic);
        CoverClientArea(h);
    });
    h.platform.Post([&] { before = repaints(); });
    for (int i = 0; i < 5; ++i) h.platform.PostTimer(i % 2 == 0 ? 1 : 2);
    h.platform.Post([&] {
        EXPECT_EQ(repaints(), before);
        ExpectView(h, [](int x, int y) { return x < 320 && y < 200 ? Pic(x, y) : 0u; });
    });
    // A new picture drawn on the same surface.
    Tick(h, [&] {
        ddraw::DeviceContext* dc = nullptr;
        ASSERT_EQ(h.Display().tilSurface->GetDC(&dc), ddraw::DD_OK);
        dc->Row(0)[0] = 0x123456;
        h.Display().tilSurface->ReleaseDC(dc);
    });
    h.platform.Post([&] {
        EXPECT_EQ(h.platform.ClientPixel(h.Hwnd(), kViewX, kViewY), 0x123456u);
        EXPECT_EQ(repaints(), before + 1);
    });
    // `loaded` dropping to 0 empties the view.
    Tick(h, [&] { h.dialog.commands.display.loaded = 0; });
    h.platform.Post([&] { ExpectView(h, [](int, int) { return 0u; }); });
    // A picture decoded while the window was minimised shows once it is restored.
    Tick(h, [&] {
        h.platform.SetIconic(h.Hwnd(), true);
        LoadPicture(h.Display(), h.dialog.commands.tilImage, 100, 60,
                    [](int x, int y) { return Pic(y, x); });
    });
    Tick(h, [&] { h.platform.SetIconic(h.Hwnd(), false); });
    h.platform.Post(
        [&] { ExpectView(h, [](int x, int y) { return x < 100 && y < 60 ? Pic(y, x) : 0u; }); });
    h.Run();
}

}  // namespace
