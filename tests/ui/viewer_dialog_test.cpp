/*
 * Drives the viewer dialog through the scripted platform. The tests cover command routing,
 * start-up state, every way to end the viewer, keyboard use of the alignment buttons, number
 * conversion in the edits, window-menu ids, the About box, minimised painting, the application
 * entry routine and the template's layout. Each test builds a ViewerHarness, queues events and
 * checks, and runs the loop with Run or DoModal. Checks inside Post lambdas see the state at that
 * point in the queue, while checks after the loop see the final state and the whole log. Several
 * tests set alignMode to 9, which names no RowAlign value, so any alignment command that runs
 * shows as a change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/viewer_app.h"
#include "support/viewer_fixture.h"
#include "til/decoders.h"
#include "ui/resources.h"
#include "viewer/viewer_texts.h"

using namespace win;

namespace {

// Matches a whole log line exactly, not a prefix.
bool Contains(const std::vector<std::string>& log, const std::string& line) {
    for (const std::string& l : log) {
        if (l == line) return true;
    }
    return false;
}

// Each command of the menu, the buttons and the window menu, sent as a click sends it, reaches
// the command it names: its effect is seen (its dialog, its message box, its mode, a frame).
struct CommandCase {
    const char* name;
    std::function<void(ViewerHarness&)> post;   // the user's action, queued after start-up
    std::function<void(ViewerHarness&)> check;  // what it did, checked once it is handled
};

// Every case runs in its own harness, so its log, message boxes and alignment mode hold only its
// own effects.
TEST(ViewerDialog, EachCommandSentReachesItsCommand) {
    // Turns a command id into an action that queues that command.
    const auto post = [](int id) { return [id](ViewerHarness& v) { v.platform.PostCommand(id); }; };
    // Builds a check that the image's alignment mode became the given mode.
    const auto alignedTo = [](RowAlign mode) {
        return [mode](ViewerHarness& v) { EXPECT_EQ(v.dialog.commands.tilImage.alignMode, mode); };
    };
    const std::vector<CommandCase> cases = {
        {"Open", post(ids::kFileOpen),
         [](ViewerHarness& v) {
             // One open dialog with the til filter and no save dialog, so Open did not fall
             // through to Save.
             EXPECT_EQ(v.platform.LogWith("filedialog open Quorvex til files (*.til)").size(), 1u);
             EXPECT_TRUE(v.platform.LogWith("filedialog save").empty());
         }},
        {"Save",
         [](ViewerHarness& v) {
             // Save asks for a name only when a picture is loaded.
             v.platform.Post([&v] { v.dialog.commands.display.loaded = 1; });
             // Queued after the posted lambda that marks a picture as loaded, so Save finds one
             // and asks for a name.
             v.platform.PostCommand(ids::kFileSave);
         },
         [](ViewerHarness& v) {
             EXPECT_EQ(v.platform.LogWith("filedialog save TGA (*.TGA)").size(), 1u);
         }},
        {"SetPall", post(ids::kSetPall),
         [](ViewerHarness& v) {
             // The filter text identifies the palette-file dialog rather than the picture one.
             EXPECT_EQ(
                 v.platform.LogWith("filedialog open Quorvex spl files (*.spl)|*.spl|Pall").size(),
                 1u);
         }},
        {"Info", post(ids::kInfo),
         [](ViewerHarness& v) {
             ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
             EXPECT_EQ(v.platform.messageBoxes[0].caption, viewer_text::kInfoCaption);
             // The Info box is owned by the viewer window.
             EXPECT_EQ(v.platform.messageBoxes[0].owner, v.Hwnd());
         }},
        {"AboutMenuItem",
         [](ViewerHarness& v) {
             // The About box opens and runs its own loop. The posted check runs inside that loop,
             // and Escape then ends only the box.
             v.platform.PostCommand(ids::kAbout);
             v.platform.Post(
                 [&v] { ASSERT_NE(v.platform.WindowByTemplate(ids::kAboutDialog), nullptr); });
             v.platform.PostKey(Key::Escape);
         },
         [](ViewerHarness& v) { EXPECT_EQ(v.platform.LogWith("destroy 100").size(), 1u); }},
        {"AboutWindowMenuItem",
         [](ViewerHarness& v) {
             v.platform.PostSysCommand(ids::kSysAbout);
             v.platform.Post(
                 [&v] { ASSERT_NE(v.platform.WindowByTemplate(ids::kAboutDialog), nullptr); });
             v.platform.PostKey(Key::Escape);
         },
         [](ViewerHarness& v) { EXPECT_EQ(v.platform.LogWith("destroy 100").size(), 1u); }},
        {"AlignLeft", post(ids::kAlignLeftButton), alignedTo(RowAlign::Left)},
        {"AlignOffset", post(ids::kAlignOffsetButton), alignedTo(RowAlign::Offset)},
        {"AlignRight", post(ids::kAlignRightButton), alignedTo(RowAlign::Right)},
        {"SlowTimer", [](ViewerHarness& v) { v.platform.PostTimer(ViewerCommands::kSlowTimer); },
         [](ViewerHarness& v) { EXPECT_TRUE(v.dialog.commands.display.lastFrame.valid); }},
        {"FastTimer", [](ViewerHarness& v) { v.platform.PostTimer(ViewerCommands::kFastTimer); },
         [](ViewerHarness& v) { EXPECT_TRUE(v.dialog.commands.display.lastFrame.valid); }},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerHarness v;
        // Set before the loop, so an alignment button that runs replaces this value and anything
        // else leaves it as it is.
        v.dialog.commands.tilImage.alignMode = static_cast<RowAlign>(9);
        v.platform.Post([&v] {
            // Started: both frame timers run, no frame has been presented yet.
            EXPECT_EQ(v.platform.LogWith("settimer 1 100").size(), 1u);
            EXPECT_EQ(v.platform.LogWith("settimer 2 10").size(), 1u);
            EXPECT_FALSE(v.dialog.commands.display.lastFrame.valid);
            // Cleared after the start-up checks, so each case's check sees only the log of its own
            // action.
            v.platform.ClearLog();
        });
        c.post(v);
        // Queued after the action, so the check runs once the action has been handled.
        v.platform.Post([&] { c.check(v); });
        EXPECT_EQ(v.Run(), IDCANCEL);
        // Only its own command ran: the other commands' marks are absent.
        const bool aligns = std::string(c.name).rfind("Align", 0) == 0;
        EXPECT_EQ(v.dialog.commands.tilImage.alignMode != static_cast<RowAlign>(9), aligns);
        // Every window ends its display: the slow timer is stopped with it.
        EXPECT_EQ(v.platform.LogWith("killtimer 1").size(), 1u);
    }
}

// A control's notification (a code other than 0) is not its id's command, and an id that names
// no command does nothing; the viewer goes on after both.
TEST(ViewerDialog, NotificationsAndUnknownIdsAreNoCommands) {
    ViewerHarness v;
    v.dialog.commands.tilImage.alignMode = static_cast<RowAlign>(9);
    v.platform.Post([&] {
        v.platform.ClearLog();
        for (int id : {ids::kFileOpen, ids::kSetPall, ids::kInfo, ids::kAlignRightButton}) {
            // SendMessage handles the message synchronously inside this lambda. The notification
            // code 1 in the high word of wParam makes each command id a notification rather than a
            // command.
            v.dialog.SendMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 1), 0);
        }
        // Id 12345 with code 0 is a real command message, but for an id that the viewer does not
        // handle.
        v.dialog.SendMessage(WM_COMMAND, MakeWParam(12345, 0), 0);
        EXPECT_TRUE(v.platform.LogWith("filedialog").empty());
        EXPECT_TRUE(v.platform.messageBoxes.empty());
        EXPECT_EQ(v.dialog.commands.tilImage.alignMode, static_cast<RowAlign>(9));
    });
    // The viewer window still exists after both kinds of message, so the loop goes on.
    v.platform.Post([&] { EXPECT_NE(v.platform.Window(v.Hwnd()), nullptr); });
    EXPECT_EQ(v.Run(), IDCANCEL);
}

TEST(ViewerDialog, StartShowsZerosEmptyNamesFocusInFileNameAndWindowMenuItem) {
    ViewerHarness v;
    v.platform.Post([&] {
        EXPECT_EQ(v.EditText(ids::kTypeEdit), "0");
        EXPECT_EQ(v.EditText(ids::kImgXEdit), "0");
        EXPECT_EQ(v.EditText(ids::kImgYEdit), "0");
        EXPECT_EQ(v.EditText(ids::kFileNameEdit), "");
        EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "");
        EXPECT_EQ(v.platform.GetFocusControl(v.Hwnd()), ids::kFileNameEdit);
        EXPECT_TRUE(v.dialog.progressBar.IsAttached());
        auto* w = v.platform.Window(v.Hwnd());
        ASSERT_NE(w, nullptr);
        ASSERT_GE(w->systemMenu.size(), 2u);
        // The separator must be the second-to-last item, directly before the About item.
        EXPECT_EQ(w->systemMenu[w->systemMenu.size() - 2], "-");
        EXPECT_EQ(w->systemMenu.back(), "&About Quorvex...");
        EXPECT_EQ(w->bigIcon, ids::kAppIcon);
        EXPECT_EQ(w->smallIcon, ids::kAppIcon);
    });
    EXPECT_EQ(v.Run(), IDCANCEL);
    // The window-menu item is appended after the separator, with id 16; the big icon comes first.
    const auto& log = v.platform.log;
    // Returns the index of the first exact match, or -1 when the line is absent.
    auto pos = [&](const std::string& line) {
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i] == line) return static_cast<long>(i);
        }
        return -1L;
    };
    // An absent line gives -1, which makes this comparison trivially true for it.
    EXPECT_LT(pos("sysmenu separator"), pos("sysmenu append 16 &About Quorvex..."));
    EXPECT_LT(pos("seticon 1 128"), pos("seticon 0 128"));
    // This check is why the icon order above means something: pos returns -1 for a missing line,
    // so the big-icon line must actually be in the log.
    EXPECT_GE(pos("seticon 1 128"), 0);
}

TEST(ViewerDialog, NoWindowMenuMeansNoAboutItemButTheMenuCommandStillWorks) {
    ViewerHarness v;
    // With no window menu the viewer appends nothing. The About menu command must still create its
    // box.
    v.platform.provideSystemMenu = false;
    v.platform.PostCommand(ids::kAbout);
    v.platform.PostKey(Key::Escape);  // ends the About box
    v.platform.Post([&] { EXPECT_EQ(v.platform.WindowByTemplate(ids::kAboutDialog), nullptr); });
    EXPECT_EQ(v.Run(), IDCANCEL);
    EXPECT_TRUE(v.platform.LogWith("sysmenu").empty());
    EXPECT_TRUE(Contains(v.platform.log, "create 100"));
}

struct EndingCase {
    const char* name;
    std::function<void(ScriptedPlatform&)> post;
    int result;
};

class ViewerEnding : public ::testing::TestWithParam<EndingCase> {};

// The ending event is queued first and the failure sentinel after it. The sentinel runs only if
// the viewer outlives that event.
TEST_P(ViewerEnding, EndsTheViewerAtOnceWithItsResult) {
    ViewerHarness v;
    GetParam().post(v.platform);
    v.platform.Post([] { ADD_FAILURE() << "the viewer went on after the ending event"; });
    EXPECT_EQ(static_cast<int>(v.dialog.DoModal()), GetParam().result);
    // No message box is shown on the way out, including when Enter stores the fields.
    EXPECT_TRUE(v.platform.messageBoxes.empty());
    EXPECT_TRUE(Contains(v.platform.log, "destroy 102"));
}

// Enter in an edit ends with IDOK. Every other ending gives IDCANCEL.
INSTANTIATE_TEST_SUITE_P(
    Keys, ViewerEnding,
    ::testing::Values(
        EndingCase{"Escape", [](ScriptedPlatform& p) { p.PostKey(Key::Escape); }, IDCANCEL},
        EndingCase{"ExitItem", [](ScriptedPlatform& p) { p.PostCommand(IDCANCEL); }, IDCANCEL},
        EndingCase{"CloseBox", [](ScriptedPlatform& p) { p.PostClose(); }, IDCANCEL},
        EndingCase{"AltF4", [](ScriptedPlatform& p) { p.PostKey(Key::AltF4); }, IDCANCEL},
        EndingCase{"WindowMenuClose", [](ScriptedPlatform& p) { p.PostSysCommand(SC_CLOSE); },
                   IDCANCEL},
        EndingCase{"EnterInAnEdit", [](ScriptedPlatform& p) { p.PostKey(Key::Enter); }, IDOK}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewerDialog, EnterOnAnAlignmentButtonPressesItAndTheViewerGoesOn) {
    const struct {
        int tabs;
        RowAlign mode;
    } cases[] = {{5, RowAlign::Left},
                 {6, RowAlign::Offset},
                 {7, RowAlign::Right}};  // edits 1000, 1002, 1003, 1004, 1005, then < x >
    // Focus starts in the file name edit. Five tabs pass the other four edits and land on the
    // first button: 1002, 1003, 1004, 1005, then '<'. Six and seven tabs reach the next two
    // buttons.
    for (const auto& c : cases) {
        ViewerHarness v;
        v.dialog.commands.tilImage.alignMode = static_cast<RowAlign>(9);
        for (int i = 0; i < c.tabs; ++i) v.platform.PostKey(Key::Tab);
        // Enter on a focused push button presses it instead of ending the viewer, as the mode
        // check queued next shows.
        v.platform.PostKey(Key::Enter);
        v.platform.Post([&] { EXPECT_EQ(v.dialog.commands.tilImage.alignMode, c.mode); });
        v.platform.PostKey(Key::Escape);
        v.platform.Post([] { ADD_FAILURE() << "Escape did not end the viewer"; });
        EXPECT_EQ(static_cast<int>(v.dialog.DoModal()), IDCANCEL);
        // The mode chosen by the button outlives the viewer's loop.
        EXPECT_EQ(v.dialog.commands.tilImage.alignMode, c.mode);
    }
}

TEST(ViewerDialog, EnterStoresTheFieldsBackBeforeEnding) {
    ViewerHarness v;
    // The text is set inside the loop, so Enter stores it into shownImgX before the viewer ends
    // with IDOK.
    v.platform.Post([&] { v.platform.SetControlText(v.Hwnd(), ids::kImgXEdit, "640"); });
    v.platform.PostKey(Key::Enter);
    EXPECT_EQ(static_cast<int>(v.dialog.DoModal()), IDOK);
    EXPECT_EQ(v.dialog.commands.shownImgX, 640);
}

TEST(ViewerDialog, AStoreOfTextThatIsNoNumberKeepsTheDialogOpen) {
    ViewerHarness v;
    // "12a" is not an integer. Storing it shows the integer prompt and keeps the dialog open, so
    // Run ends it later with IDCANCEL.
    v.platform.Post([&] { v.platform.SetControlText(v.Hwnd(), ids::kTypeEdit, "12a"); });
    v.platform.PostKey(Key::Enter);
    v.platform.Post([&] {
        ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
        EXPECT_EQ(v.platform.messageBoxes[0].text, "Please enter an integer.");
    });
    EXPECT_EQ(v.Run(), IDCANCEL);
}

TEST(ViewerDialog, NumbersArePlainSignedDecimalText) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{640, "640"}, {0, "0"}, {-5, "-5"}, {65535, "65535"}, {2147483647, "2147483647"}};
    ViewerHarness v;
    v.platform.Post([&] {
        for (const auto& c : cases) {
            v.dialog.commands.shownImgX = c.value;
            // UpdateData(false) writes the values to the edits. Each case checks the text for one
            // value, including negative numbers and the largest int32.
            v.dialog.UpdateData(false);
            EXPECT_EQ(v.EditText(ids::kImgXEdit), c.text);
        }
    });
    v.Run();
}

TEST(ViewerDialog, WindowMenuIdsSixteenToThirtyOneOpenTheAboutBox) {
    // Ids 15 and 32 border the range 16 to 31. Only ids inside the range open the About box, and
    // the others go to default window-menu handling.
    for (UINT id = 15; id <= 32; ++id) {
        ViewerHarness v;
        v.platform.PostSysCommand(id);
        v.platform.Post([&] {
            // Inside the About box's own loop when it opened; in the viewer's loop otherwise.
            auto* about = v.platform.WindowByTemplate(ids::kAboutDialog);
            bool opened = about != nullptr;
            EXPECT_EQ(opened, id >= 16 && id <= 31) << id;
            if (opened) {
                EXPECT_FALSE(v.platform.Window(v.Hwnd())->enabled);
                EXPECT_EQ(about->owner, v.Hwnd());
            }
        });
        v.platform.PostKey(Key::Escape);  // closes the About box, or the viewer
        // Once Escape has run, the viewer is enabled again whether it closed the box or ended the
        // viewer.
        v.platform.Post([&] { EXPECT_TRUE(v.platform.Window(v.Hwnd())->enabled); });
        v.Run();
        if (id < 16 || id > 31) {
            // An id outside the range is passed to default handling, which logs the id.
            EXPECT_TRUE(Contains(v.platform.log, "syscommand default " + std::to_string(id)));
        }
    }
}

// Enter ends the first box and the close box ends the second. Two creates and two destroys mean
// the second box was built anew.
TEST(ViewerDialog, AboutFromMenuAndWindowMenuIsANewBoxEachTime) {
    ViewerHarness v;
    v.platform.PostCommand(ids::kAbout);
    v.platform.PostKey(Key::Enter);
    v.platform.PostSysCommand(ids::kSysAbout);
    v.platform.PostClose();
    v.Run();
    EXPECT_EQ(v.platform.LogWith("create 100").size(), 2u);
    EXPECT_EQ(v.platform.LogWith("destroy 100").size(), 2u);
}

// Any edit text write would log a "text " line. None may appear after these six commands, the
// About box included.
TEST(ViewerDialog, AlignmentSaveInfoAndAboutNeverChangeTheEdits) {
    ViewerHarness v;
    v.platform.Post([&] { v.platform.ClearLog(); });
    for (int id : {ids::kAlignLeftButton, ids::kAlignOffsetButton, ids::kAlignRightButton,
                   ids::kFileSave, ids::kInfo, ids::kAbout}) {
        v.platform.PostCommand(id);
    }
    v.platform.PostKey(Key::Escape);  // the About box
    v.platform.Post([&] { EXPECT_TRUE(v.platform.LogWith("text ").empty()); });
    v.Run();
}

TEST(ViewerDialog, MinimisedPaintingDrawsTheIconCentred) {
    ViewerHarness v;
    v.platform.Post([&] {
        v.platform.ClearLog();
        v.platform.SetIconic(v.Hwnd(), true);
        v.dialog.SendMessage(WM_PAINT);
        RECT client = v.platform.GetClientRect(v.Hwnd());
        // The icon is centred as (size - 32 + 1) / 2 on each axis. For example, a client width of
        // 100 gives x = (100 - 32 + 1) / 2 = 34.
        int x = (client.Width() - 32 + 1) / 2;
        int y = (client.Height() - 32 + 1) / 2;
        std::vector<std::string> expected = {
            "iconerasebkgnd", "drawicon " + std::to_string(x) + " " + std::to_string(y) + " 128"};
        EXPECT_EQ(v.platform.log, expected);

        v.platform.ClearLog();
        // Not iconic: painting goes to default handling, and the drag-icon query still returns the
        // application icon id.
        v.platform.SetIconic(v.Hwnd(), false);
        v.dialog.SendMessage(WM_PAINT);
        EXPECT_EQ(v.platform.log, std::vector<std::string>{"paint default"});
        EXPECT_EQ(v.dialog.SendMessage(WM_QUERYDRAGICON), ids::kAppIcon);
    });
    v.Run();
}

TEST(ViewerDialog, WindowMenuMinimiseAndRestoreKeepTheirUsualEffect) {
    ViewerHarness v;
    // Minimise and restore from the window menu reach default handling, and the window's iconic
    // state follows each one.
    v.platform.PostSysCommand(SC_MINIMIZE);
    v.platform.Post([&] { EXPECT_TRUE(v.platform.IsIconic(v.Hwnd())); });
    v.platform.PostSysCommand(SC_RESTORE);
    v.platform.Post([&] { EXPECT_FALSE(v.platform.IsIconic(v.Hwnd())); });
    v.Run();
}

TEST(ViewerApp, InitInstanceRunsTheViewerAndReturnsFalse) {
    // The application object as the entry routine runs it, on the platform it is handed.
    struct RecordingApp : CViewerApp {
        BOOL result = 1;
        BOOL InitInstance() override {
            result = CViewerApp::InitInstance();
            return result;
        }
    };
    ScriptedPlatform platform{ViewerResources()};
    RecordingApp app;
    // Escape is queued before the entry routine starts, so the viewer ends as soon as it runs.
    platform.PostKey(Key::Escape);
    // The entry routine returns 0, InitInstance returns false, and no main window is left set. The
    // viewer template was still created and destroyed.
    EXPECT_EQ(AfxWinMain(platform), 0);
    EXPECT_EQ(app.result, 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_TRUE(Contains(platform.log, "create 102"));
    EXPECT_TRUE(Contains(platform.log, "destroy 102"));
}

TEST(ViewerDialog, TemplateLeavesThePictureAreaClearAboveTheStrip) {
    ViewerHarness v;
    v.platform.Post([&] {
        auto* w = v.platform.Window(v.Hwnd());
        // The client area is at least 610 wide, and each control's top is at 490 or below, which
        // leaves the area above clear for the picture.
        EXPECT_GE(w->client.right, 610);
        for (const auto& c : w->controls) EXPECT_GE(c.rect.top, 490) << c.id;
        // Left to right: file name, palette name, width, height, type, then < x >.
        std::vector<int> order;
        std::vector<std::pair<int, int>> byX;
        for (const auto& c : w->controls) {
            if (c.kind == ControlKind::Edit || c.kind == ControlKind::PushButton) {
                byX.emplace_back(c.rect.left, c.id);
            }
        }
        // Sorted by left edge, with ties broken by id, so the order compared below is left to
        // right.
        std::sort(byX.begin(), byX.end());
        order.reserve(byX.size());
        for (auto& p : byX) order.push_back(p.second);
        EXPECT_EQ(order, (std::vector<int>{1000, 1005, 1002, 1003, 1004, 1006, 1007, 1008}));
    });
    v.Run();
}

}  // namespace
