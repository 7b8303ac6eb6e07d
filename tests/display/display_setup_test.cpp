// Display start-up and tear-down: the numbered set-up steps, what exists after each failure, the
// messages the user sees, the timers, the technical report, image surfaces, and the release
// order when the window goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "display/display_state.h"
#include "tests/display/display_test_support.h"
#include "tests/support/recorders.h"
#include "ui/resources.h"

using namespace display_test;
using ddraw_test::Faults;

namespace {

// kRule is 41 plus signs; every expected report opens and closes with it and has one line for each
// set-up function between the two rules.
const std::string kRule(41, '+');
// The report after both functions succeed; the 900 x 900 is the size given to CreateMainSurfaces
// and WriteDisplayReport.
const std::string kFullReport =
    kRule + "\nDDraw7 Create->ok!\nBack buffers Create[900][900]->ok!\n" + kRule + "\n";
// Message boxes reach the platform log as "msgbox <caption>|<text>"; this line follows a failed
// InitDirectDraw and the next follows a failed CreateMainSurfaces.
const std::string kInitMessage = "msgbox DDraw Init Error!!!|Can`t creating DDraw7!";
const std::string kSurfacesMessage = "msgbox DDraw Init Error!!!|Can`t creating main surfaces!!!";

// One set-up case: the fault to switch on, what each set-up function returns, which of the four
// display objects exist afterwards, the message lines in order and the report text.
struct SetupCase {
    const char* name;
    // Pointer to the Faults flag this case sets, so one table can pick any fault.
    bool Faults::*fault;  // nullptr: none
    // InitDirectDraw returns 0 or the failed step, 1 to 3; CreateMainSurfaces returns 0 or the
    // failed step, 5 to 9.
    int initResult;
    int surfacesResult;
    bool display, primary, backBuffer, clipper;
    std::vector<std::string> messages;
    std::string report;
};

// Cases in step order. A failed display object (step 1) also makes CreateMainSurfaces fail at step
// 5, so both messages appear. Steps 2 and 3 keep the display object, and the surfaces are still
// made. The report marks a failure only for steps 1, 5 and 6: a failure at step 2, 3 or 7 to 9
// still reads "ok".
std::vector<SetupCase> SetupCases() {
    return {
        {"normal", nullptr, 0, 0, true, true, true, true, {}, kFullReport},
        {"no display object",
         &Faults::createDisplay,
         1,
         5,
         false,
         false,
         false,
         false,
         {kInitMessage, kSurfacesMessage},
         kRule +
             "\nDDraw7 Create->failed (step 1)!\nBack buffers Create[900][900]->failed (step "
             "5)!\n" +
             kRule + "\n"},
        {"cooperative level",
         &Faults::setCooperativeLevel,
         2,
         0,
         true,
         true,
         true,
         true,
         {kInitMessage},
         kFullReport},
        {"display mode",
         &Faults::getDisplayMode,
         3,
         0,
         true,
         true,
         true,
         true,
         {kInitMessage},
         kFullReport},
        {"primary surface",
         &Faults::createPrimary,
         0,
         5,
         true,
         false,
         false,
         false,
         {kSurfacesMessage},
         kRule + "\nDDraw7 Create->ok!\nBack buffers Create[900][900]->failed (step 5)!\n" + kRule +
             "\n"},
        {"back buffer",
         &Faults::createOffscreen,
         0,
         6,
         true,
         true,
         false,
         false,
         {kSurfacesMessage},
         kRule + "\nDDraw7 Create->ok!\nBack buffers Create[900][900]->failed (step 6)!\n" + kRule +
             "\n"},
        {"clipper",
         &Faults::createClipper,
         0,
         7,
         true,
         true,
         true,
         false,
         {kSurfacesMessage},
         kFullReport},
        {"clipper window",
         &Faults::clipperSetHWnd,
         0,
         8,
         true,
         true,
         true,
         true,
         {kSurfacesMessage},
         kFullReport},
        {"clipper attachment",
         &Faults::setClipper,
         0,
         9,
         true,
         true,
         true,
         true,
         {kSurfacesMessage},
         kFullReport},
    };
}

// Each case of the table runs through all three TEST_P bodies below.
class SetupTest : public ::testing::TestWithParam<SetupCase> {};

// The set-up functions called one by one on a display state, as the window's creation calls
// them.
TEST_P(SetupTest, EachFunctionStopsAtItsFirstFailedStepAndKeepsWhatItMade) {
    const SetupCase& c = GetParam();
    FaultProbe faults;
    win::ScriptedPlatform platform{ViewerResources()};
    // The fault is set before any set-up call, so its step fails the first time it is tried.
    if (c.fault != nullptr) (*faults).*c.fault = true;
    DisplayState display;
    // The probe sits between the display state and the platform's screen, so every display call
    // passes its fault checks.
    faults.shown = &platform;  // the platform's screen, through the probe
    display.screen = &faults;
    display.windows = &platform;
    // Handle 3 is the window the clipper is expected to be bound to below.
    display.mainWindow = 3;
    EXPECT_EQ(InitDirectDraw(display, display.mainWindow), c.initResult);
    // CreateMainSurfaces is called even after InitDirectDraw failed, as the window's creation
    // does; it must return a step number rather than crash.
    EXPECT_EQ(CreateMainSurfaces(display, 900, 900), c.surfacesResult);
    EXPECT_EQ(display.directDraw != nullptr, c.display);
    EXPECT_EQ(display.primarySurface != nullptr, c.primary);
    EXPECT_EQ(display.backBuffer != nullptr, c.backBuffer);
    EXPECT_EQ(display.clipper != nullptr, c.clipper);
    // No set-up step makes the til surface; only a picture load does.
    EXPECT_EQ(display.tilSurface, nullptr);
    if (display.backBuffer != nullptr) {
        EXPECT_EQ(display.backBuffer->Width(), 900);
        EXPECT_EQ(display.backBuffer->Height(), 900);
        // No memory placement is asked for the back buffer.
        EXPECT_EQ(display.backBuffer->Caps(), ddraw::DDSCAPS_OFFSCREENPLAIN);
    }
    if (display.primarySurface != nullptr) {
        EXPECT_EQ(display.primarySurface->Caps(), ddraw::DDSCAPS_PRIMARYSURFACE);
    }
    if (display.clipper != nullptr) {
        // When the clipper refuses its window, the clipper exists but still holds window 0.
        EXPECT_EQ(display.clipper->Window(), c.fault == &Faults::clipperSetHWnd ? 0 : 3);
    }
    // The report is built only from the two results and the size, not from the objects that exist.
    WriteDisplayReport(display, c.initResult, c.surfacesResult, 900, 900);
    EXPECT_EQ(display.displayReport.str(), c.report);
    // ReleaseDirectDraw has to handle any partial set-up and set every pointer back to null.
    ReleaseDirectDraw(display);
    EXPECT_EQ(display.directDraw, nullptr);
    EXPECT_EQ(display.primarySurface, nullptr);
    EXPECT_EQ(display.backBuffer, nullptr);
    EXPECT_EQ(display.clipper, nullptr);
}

// The same through the window: WM_CREATE runs the set-up, the messages come in order, the
// window opens in every case, and WM_DESTROY stops timer 1 and releases what exists in order.
TEST_P(SetupTest, WindowOpensReportsTheFailuresAndReleasesWhatExistsInOrder) {
    const SetupCase& c = GetParam();
    DisplayHarness h;
    // The fault is set before Run, so WM_CREATE meets it.
    if (c.fault != nullptr) (*h.faults).*c.fault = true;
    // Starts at 7 so that the expected 0 shows the window's creation reset `loaded`.
    h.dialog.commands.display.loaded = 7;
    bool ran = false;
    // The posted task runs inside the viewer's modal loop, after WM_CREATE has finished.
    h.platform.Post([&] {
        ran = true;
        DisplayState& d = h.Display();
        EXPECT_EQ(d.mainWindow, h.Hwnd());
        EXPECT_EQ(d.directDraw != nullptr, c.display);
        EXPECT_EQ(d.primarySurface != nullptr, c.primary);
        EXPECT_EQ(d.backBuffer != nullptr, c.backBuffer);
        EXPECT_EQ(d.clipper != nullptr, c.clipper);
        EXPECT_EQ(h.dialog.commands.display.loaded, 0);
        EXPECT_EQ(d.displayReport.str(), c.report);
        // The report stays below 300 characters.
        EXPECT_LT(d.displayReport.size(), 300u);
        if (d.backBuffer != nullptr) {
            // A version above 0 shows the back buffer was written after it was created.
            EXPECT_GT(d.backBuffer->Version(), 0u);  // it was filled
        }
        auto* window = h.platform.Window(h.Hwnd());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->visible);
        // Timer 1 runs at 100 and timer 2 at 10.
        EXPECT_EQ(window->timers.at(1), 100u);
        EXPECT_EQ(window->timers.at(2), 10u);
        *h.faults = Faults{};
        h.NameDisplayObjects();
        h.platform.ClearLog();
    });
    // Closing the viewer ends its loop with IDCANCEL.
    EXPECT_EQ(h.Run(), win::IDCANCEL);
    ASSERT_TRUE(ran);

    // Shut-down order: timer 1 stops first, then the surfaces, the clipper and the display object
    // go. A trailing 0 means that release dropped the last reference. The window's destruction
    // comes last.
    std::vector<std::string> expected = {"killtimer 1"};
    if (c.backBuffer) expected.push_back("release backbuffer 0");
    if (c.primary) expected.push_back("release primary 0");
    // An attached clipper was held by the primary surface, which is gone by now.
    if (c.clipper) expected.push_back("release clipper 0");
    if (c.display) expected.push_back("release display 0");
    expected.push_back("destroy 102");
    EXPECT_EQ(h.platform.log, expected);
    EXPECT_EQ(h.Display().directDraw, nullptr);
    EXPECT_EQ(h.Display().primarySurface, nullptr);
    EXPECT_EQ(h.Display().backBuffer, nullptr);
    EXPECT_EQ(h.Display().clipper, nullptr);
}

// Every message box of the set-up comes before both timers are set.
TEST_P(SetupTest, MessagesComeBeforeTheTimersAndInStepOrder) {
    const SetupCase& c = GetParam();
    DisplayHarness h;
    if (c.fault != nullptr) (*h.faults).*c.fault = true;
    h.Run();
    std::vector<std::string> expected = c.messages;
    expected.push_back("settimer 1 100");
    expected.push_back("settimer 2 10");
    std::vector<std::string> seen;
    // rfind with position 0 is a starts-with test, which keeps only message box and timer lines.
    for (const std::string& line : h.platform.log) {
        if (line.rfind("msgbox", 0) == 0 || line.rfind("settimer", 0) == 0) seen.push_back(line);
    }
    EXPECT_EQ(seen, expected);
    // Every box uses the MB_OK style.
    for (const auto& box : h.platform.messageBoxes) EXPECT_EQ(box.style, win::MB_OK);
    // The window was made and went through its initialisation.
    EXPECT_EQ(h.platform.LogWith("create 102").size(), 1u);
    // Two icons are set on the window.
    EXPECT_EQ(h.platform.LogWith("seticon").size(), 2u);
}

// Test names are the case names without spaces, for example "no display object" becomes
// "nodisplayobject".
INSTANTIATE_TEST_SUITE_P(Steps, SetupTest, ::testing::ValuesIn(SetupCases()),
                         [](const ::testing::TestParamInfo<SetupCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 if (*p != ' ') name += *p;
                             }
                             return name;
                         });

TEST(DisplaySetup, MessageBoxesAreOwnedByTheMainWindow) {
    DisplayHarness h;
    // A missing display object gives two message boxes, both shown during WM_CREATE.
    h.faults->createDisplay = true;
    win::HWND owner = 0;
    // This runs as each box is shown, so it sees the window as it is at that moment.
    h.platform.onMessageBox = [&](const win::ScriptedPlatform::MessageBoxRecord& box) {
        owner = box.owner;
        // No timer runs yet while the set-up's message boxes are up.
        auto* window = h.platform.Window(box.owner);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->timers.empty());
    };
    win::HWND hwnd = 0;
    // The main window's handle is read once the loop runs and compared with the boxes' owner.
    h.platform.Post([&] { hwnd = h.Hwnd(); });
    h.Run();
    // A non-zero owner also proves that a box was shown at all.
    EXPECT_NE(owner, 0);
    EXPECT_EQ(owner, hwnd);
}

// A til surface still loaded at shut-down is released right after timer 1 stops, ahead of the back
// buffer and the display object.
TEST(DisplaySetup, TilSurfaceStillHeldAtShutDownGoesBeforeTheDisplayObject) {
    DisplayHarness h;
    h.platform.Post([&] {
        // Loads a 7 x 5 picture painted with PictureAt.
        LoadPicture(h.Display(), h.dialog.commands.tilImage, 7, 5, PictureAt);
        h.NameDisplayObjects();
        h.platform.ClearLog();
    });
    h.Run();
    EXPECT_EQ(h.platform.log,
              (std::vector<std::string>{"killtimer 1", "release tilsurface 0",
                                        "release backbuffer 0", "release primary 0",
                                        "release clipper 0", "release display 0", "destroy 102"}));
    EXPECT_EQ(h.Display().tilSurface, nullptr);
}

// The second ReleaseDirectDraw finds only null pointers and releases nothing.
TEST(DisplaySetup, ReleaseDirectDrawTwiceReleasesNothingTheSecondTime) {
    DisplayHarness h;
    h.platform.Post([&] {
        h.NameDisplayObjects();
        ReleaseDirectDraw(h.Display());
        // Four releases: back buffer, primary surface, clipper and display object; no picture was
        // loaded, so there is no til surface.
        EXPECT_EQ(h.platform.LogWith("release").size(), 4u);
        h.platform.ClearLog();
        ReleaseDirectDraw(h.Display());
        EXPECT_TRUE(h.platform.log.empty());
    });
    // Frames go on without the display objects: every step is skipped.
    h.platform.PostTimer(1);
    h.platform.PostTimer(2);
    h.Run();
    EXPECT_TRUE(h.platform.LogWith("release").empty());
}

// ---------------------------------------------------------------------------------------------
// FillSurface and CreateImageSurface

TEST(DisplaySetup, FillSurfaceFillsItsRectangleOrSaysItCouldNot) {
    FaultProbe faults;
    DisplayState display;
    display.screen = &faults;
    ASSERT_EQ(InitDirectDraw(display, 0), 0);
    // Preference 1 asks for system memory first.
    ddraw::IDirectDrawSurface7* surface = CreateImageSurface(display, 7, 5, 1);
    ASSERT_NE(surface, nullptr);
    // Paint fills the surface with the PictureAt pattern, so untouched pixels can be told apart
    // from filled ones.
    ddraw_test::Paint(surface);
    // The fill covers the top-left 4 x 3 and returns 1; every other pixel keeps the picture.
    EXPECT_EQ(FillSurface(surface, 4, 3, 0x00102030), 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(surface->Row(y)[x], x < 4 && y < 3 ? 0x00102030u : PictureAt(x, y));
        }
    }
    // A null surface gives 0.
    EXPECT_EQ(FillSurface(nullptr, 4, 3, 0), 0);
    faults->fill = true;
    // A refused fill returns 0 and leaves the pixels as they were, as the bottom-right pixel
    // shows.
    EXPECT_EQ(FillSurface(surface, 7, 5, 0), 0);
    EXPECT_EQ(surface->Row(4)[6], PictureAt(6, 4));
    surface->Release();
    ReleaseDirectDraw(display);
}

struct ImageSurfaceCase {
    const char* name;
    // Any non-zero preference tries system memory first; 0 tries video memory first.
    int prefer;
    bool refuseSystem, refuseVideo;
    ddraw::DWORD expectedCaps;  // 0: no surface
};

TEST(DisplaySetup, CreateImageSurfaceTriesTheOtherMemoryOnceAndStoresNothing) {
    using ddraw::DDSCAPS_OFFSCREENPLAIN;
    using ddraw::DDSCAPS_SYSTEMMEMORY;
    using ddraw::DDSCAPS_VIDEOMEMORY;
    // If the preferred memory is refused, the other memory is tried once. For example, preference
    // 1 with system memory refused gives a video-memory surface, and with both refused the result
    // is null.
    const ImageSurfaceCase cases[] = {
        {"system first", 1, false, false, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY},
        {"video first", 0, false, false, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY},
        {"any non-zero prefers system", -3, false, false,
         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY},
        {"system refused", 1, true, false, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY},
        {"video refused", 0, false, true, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY},
        {"both refused, system first", 1, true, true, 0},
        {"both refused, video first", 0, true, true, 0},
    };
    // Each case gets its own probe and display state. The refusals are set after InitDirectDraw,
    // so only the image surface is refused.
    for (const ImageSurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        FaultProbe faults;
        DisplayState display;
        display.screen = &faults;
        ASSERT_EQ(InitDirectDraw(display, 0), 0);
        faults->createSystemMemory = c.refuseSystem;
        faults->createVideoMemory = c.refuseVideo;
        ddraw::IDirectDrawSurface7* surface = CreateImageSurface(display, 7, 5, c.prefer);
        // The result is only returned; the caller decides where to keep it, so tilSurface stays
        // null.
        EXPECT_EQ(display.tilSurface, nullptr);
        if (c.expectedCaps == 0) {
            EXPECT_EQ(surface, nullptr);
        } else {
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->Caps(), c.expectedCaps);
            EXPECT_EQ(surface->Width(), 7);
            EXPECT_EQ(surface->Height(), 5);
            // The caller owns the returned surface and releases it.
            surface->Release();
        }
        ReleaseDirectDraw(display);
    }
}

TEST(DisplaySetup, CreateImageSurfaceRefusesWhatCannotBeAndNeedsTheDisplayObject) {
    FaultProbe faults;
    DisplayState display;
    display.screen = &faults;
    // Before InitDirectDraw there is no display object, so there is nothing to create the surface
    // from.
    EXPECT_EQ(CreateImageSurface(display, 7, 5, 1), nullptr);  // no display object yet
    ASSERT_EQ(InitDirectDraw(display, 0), 0);
    // Negative sizes, INT32_MIN and the over-large sizes 16385 x 16384 and 2^29 x 1 are each
    // refused with null.
    for (auto [w, h] : {std::pair{-1, 5}, std::pair{5, -1}, std::pair{INT32_MIN, INT32_MIN},
                        std::pair{16385, 16384}, std::pair{1 << 29, 1}}) {
        EXPECT_EQ(CreateImageSurface(display, w, h, 1), nullptr) << w << "x" << h;
    }
    // An empty picture gets an empty surface.
    ddraw::IDirectDrawSurface7* empty = CreateImageSurface(display, 0, 0, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Width(), 0);
    empty->Release();
    ReleaseDirectDraw(display);
}

TEST(DisplaySetup, HeadlessDisplayMakesImageSurfacesButNoScreen) {
    FaultProbe faults;
    // Only the probe is set here, with no windows and no main window.
    DisplayState display;  // no screen: a converter
    display.screen = &faults;
    EXPECT_EQ(InitDirectDraw(display, 0), 0);
    // Without a window, CreateMainSurfaces fails at step 5, yet image surfaces can still be made
    // below.
    EXPECT_EQ(CreateMainSurfaces(display, 900, 900), 5);
    ddraw::IDirectDrawSurface7* surface = CreateImageSurface(display, 3, 2, 1);
    ASSERT_NE(surface, nullptr);
    surface->Release();
    ReleaseDirectDraw(display);
}

TEST(DisplaySetup, ShowDisplayMessageNeedsAHost) {
    DisplayState display;
    // With no message host set, the call shows nothing.
    ShowDisplayMessage(display, "text", "caption");  // no host: nothing, and no crash
    MessageRecorder recorder;
    display.messages = &recorder;
    // The box's owner is taken from mainWindow, and its style is always MB_OK.
    display.mainWindow = 4;
    ShowDisplayMessage(display, "Can`t creating DDraw7!", "DDraw Init Error!!!");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].owner, 4);
    EXPECT_EQ(recorder.boxes[0].text, "Can`t creating DDraw7!");
    EXPECT_EQ(recorder.boxes[0].caption, "DDraw Init Error!!!");
    EXPECT_EQ(recorder.boxes[0].style, win::MB_OK);
}

}  // namespace
