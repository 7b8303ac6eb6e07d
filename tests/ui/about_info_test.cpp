// The About box and the Info report on the scripted platform: the template, both ways to the box,
// every way out of it, the report's two halves, and that neither command changes the viewer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/window/resources.h"
#include "support/til_builder.h"
#include "support/viewer_fixture.h"
#include "ui/about_dialog.h"
#include "ui/resources.h"

using namespace win;

namespace {

// Checks the About box and the Info report by driving the viewer through the scripted platform.
// Events queued with Post, PostCommand, PostKey, PostClose and PostSysCommand run in queue order
// once DoModal or Run starts the message loop. Each Post lambda therefore sees the state left by
// everything queued before it. ViewerSnapshot gathers every piece of viewer state a command could
// alter, and Noticeable reduces the platform log to user-visible actions. Together they let a test
// prove that opening the box or the report left the viewer unchanged. kDisplayReport is the
// display half of the report as it reads right after start-up on this platform.
constexpr char kDisplayReport[] =
    "+++++++++++++++++++++++++++++++++++++++++\nDDraw7 Create->ok!\n"
    "Back buffers Create[900][900]->ok!\n+++++++++++++++++++++++++++++++++++++++++\n";

// Everything of the viewer a command could change: the edits, the image state, the picture, the
// window's enabled state and focus, and the progress bar.
struct ViewerSnapshot {
    // Filled in the fixed order Snapshot pushes the five edit ids, so two snapshots compare edit
    // by edit.
    std::vector<std::string> edits;
    // alignMode is kept as an int32 so the defaulted equality compares it like the other integers.
    std::int32_t loaded = 0, type = 0, sub = 0, imgX = 0, imgY = 0, alignMode = 0;
    std::uint32_t paletteOffset = 0;
    Palette palette{};
    std::string fileReport, titleBuffer, displayReport, folder;
    // Compared by identity, so a surface that was recreated makes two snapshots differ even when
    // its pixels are the same.
    const void* surface = nullptr;
    // Holds imgX pixels for each of the first imgY rows. It stays empty while there is no surface.
    std::vector<std::uint32_t> pixels;
    bool enabled = false;
    int focus = 0;
    int progressPos = 0, progressHigh = 0;
    bool fileOpen = false;
    // The defaulted operator compares every field memberwise. A field added here but not filled in
    // by Snapshot stays at its default in both snapshots and so always compares equal.
    friend bool operator==(const ViewerSnapshot&, const ViewerSnapshot&) = default;
};

ViewerSnapshot Snapshot(ViewerHarness& v) {
    ViewerSnapshot s;
    // The order of this list fixes the order of edits, which is part of the comparison.
    for (int id : {ids::kFileNameEdit, ids::kImgXEdit, ids::kImgYEdit, ids::kTypeEdit,
                   ids::kPaletteNameEdit}) {
        s.edits.push_back(v.EditText(id));
    }
    const TilImage& i = v.dialog.commands.tilImage;
    s.loaded = v.dialog.commands.display.loaded;
    s.type = i.type;
    s.sub = i.sub;
    s.imgX = i.imgX;
    s.imgY = i.imgY;
    s.alignMode = static_cast<std::int32_t>(i.alignMode);
    s.paletteOffset = i.paletteOffset;
    s.palette = i.palette;
    s.fileReport = v.dialog.commands.fileReport.str();
    s.titleBuffer = v.dialog.commands.titleBuffer.str();
    s.displayReport = v.dialog.commands.display.displayReport.str();
    s.folder = v.dialog.commands.currentFolder;
    s.fileOpen = i.tilFile.IsOpen();
    const ddraw::IDirectDrawSurface7* surface = v.dialog.commands.display.tilSurface;
    s.surface = surface;
    // Before any open there is no surface, and the pixel list stays empty.
    if (surface != nullptr) {
        // Only imgX pixels are taken from each row, so any part of a row past the picture width is
        // not compared.
        for (int y = 0; y < i.imgY; ++y)
            s.pixels.insert(s.pixels.end(), surface->Row(y), surface->Row(y) + i.imgX);
    }
    s.enabled = v.platform.Window(v.Hwnd())->enabled;
    s.focus = v.platform.GetFocusControl(v.Hwnd());
    const auto* bar = v.platform.Control(v.Hwnd(), ids::kProgressBar);
    s.progressPos = bar->progressPos;
    s.progressHigh = bar->progressHigh;
    return s;
}

// Opens a 7 x 5 picture (type 1, its palette inside) so the viewer has something to lose.
void OpenPicture(ViewerHarness& v, const TempDir& dir) {
    // Index i*7+3 gives 3 for the first pixel, 10 for the second and 241 for the last (i = 34).
    // Every index fits in a byte. FramesGoOnWhileItIsOpen looks for the colour of index 3.
    std::vector<std::uint8_t> indices;
    indices.reserve(35);
    for (int i = 0; i < 35; ++i) indices.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    // The answer is queued before the Open command, so the file dialog that the command shows
    // receives this temporary file's path.
    v.platform.QueueFileDialogAnswer(dir.Write(
        "picture.til",
        TilBuilder().type(1).size(7, 5).paletteInside(DistinctPalette()).indices(indices).Bytes()));
    // Only queued: the picture loads once the caller's loop runs, and checks posted afterwards see
    // it loaded.
    v.platform.PostCommand(ids::kFileOpen);
}

// Keeps each log line that starts with one of the four prefixes; rfind(p, 0) == 0 is a prefix
// test. The prefixes do not start one another, so a line is kept at most once.
std::vector<std::string> Noticeable(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log) {
        for (const char* p : {"filedialog ", "msgbox ", "text ", "progress "}) {
            if (line.rfind(p, 0) == 0) out.push_back(line);
        }
    }
    return out;
}

// Reads the About template from the viewer's resources and compares its caption, frame, font,
// style flags and each control in stored order.
TEST(AboutTemplate, HoldsTheBoxAsDrawnWithItsTexts) {
    const DialogTemplate* t = ViewerResources().FindDialogTemplate(ids::kAboutDialog);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->caption, "About Quorvex");
    EXPECT_EQ(t->x, 0);
    EXPECT_EQ(t->y, 0);
    EXPECT_EQ(t->width, 194);
    EXPECT_EQ(t->height, 214);
    EXPECT_EQ(t->fontName, "MS Sans Serif");
    EXPECT_EQ(t->fontPointSize, 8);
    EXPECT_FALSE(t->visible);
    EXPECT_FALSE(t->minimizeBox);
    EXPECT_TRUE(t->systemMenu);
    EXPECT_EQ(t->menuId, 0);

    const std::string title = "Quorvex  Til file Viewer Version 1.0\nbetta.";
    const std::string description =
        "Данная прога созданна  для просмотра и ковертирования файлов формата til из такой игры "
        "как Quorvex.\nДанная программа не извлекает файлов из архива игры, а только работает с "
        "графическими файлами.\n";
    struct Row {
        ControlKind kind;
        int id;
        std::string text;
        int x, y, w, h;
        bool tabStop;
        int icon;
    };
    const std::vector<Row> rows = {
        {ControlKind::Icon, kNoControlId, "", 7, 7, 20, 20, false, ids::kAppIcon},
        {ControlKind::Text, kNoControlId, title, 41, 13, 119, 19, false, 0},
        {ControlKind::Text, kNoControlId, kAboutContactText, 41, 105, 119, 72, false, 0},
        {ControlKind::DefPushButton, IDOK, "OK", 68, 187, 50, 14, true, 0},
        {ControlKind::Text, kNoControlId, description, 43, 34, 119, 72, false, 0},
        {ControlKind::Icon, kNoControlId, "", 166, 7, 20, 20, false, ids::kAppIcon},
        {ControlKind::Icon, kNoControlId, "", 7, 187, 20, 20, false, ids::kAboutIcon},
        {ControlKind::Icon, kNoControlId, "", 166, 187, 20, 20, false, ids::kAboutIcon},
    };
    // Controls are matched by position, so reordering the template's controls fails this test even
    // when the set is unchanged.
    ASSERT_EQ(t->controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlTemplate& c = t->controls[i];
        const Row& r = rows[i];
        EXPECT_EQ(c.kind, r.kind) << i;
        EXPECT_EQ(c.id, r.id) << i;
        EXPECT_EQ(c.text, r.text) << i;
        // The four numbers are packed into vectors so that a mismatch prints the whole rectangle
        // at once.
        EXPECT_EQ((std::vector<int>{c.x, c.y, c.width, c.height}),
                  (std::vector<int>{r.x, r.y, r.w, r.h}))
            << i;
        EXPECT_EQ(c.tabStop, r.tabStop) << i;
        // Icon controls are checked for their icon id. All other controls are checked for the
        // group flag instead.
        if (r.kind == ControlKind::Icon) {
            EXPECT_EQ(c.iconId, r.icon) << i;
        } else {
            EXPECT_TRUE(c.group) << i;
        }
    }
    EXPECT_NE(ViewerResources().FindIcon(ids::kAppIcon), nullptr);
    EXPECT_NE(ViewerResources().FindIcon(ids::kAboutIcon), nullptr);
}

TEST(AboutTemplate, ContactParagraphHasFiveLinesWithASiteAnAddressAndTheYear) {
    std::vector<std::string> lines;
    std::string text = kAboutContactText;
    std::size_t start = 0;
    // Splits on each '\n'. The piece after the last newline is pushed after the loop. For example,
    // "a\nb" gives "a" and "b". Five non-empty lines therefore mean exactly four newlines and no
    // trailing one.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    lines.push_back(text.substr(start));
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& l : lines) EXPECT_FALSE(l.empty());
    EXPECT_EQ(lines[1].find(' '), std::string::npos);
    EXPECT_NE(lines[1].find('.'), std::string::npos);
    EXPECT_NE(lines[3].find('@'), std::string::npos);
    EXPECT_EQ(lines[3].find(' '), std::string::npos);
    EXPECT_NE(lines[4].find("2003"), std::string::npos);
    // The sentences are Russian: each holds Cyrillic letters (two-byte UTF-8 starting D0 or D1).
    for (int i : {0, 2}) {
        EXPECT_TRUE(lines[i].find('\xD0') != std::string::npos ||
                    lines[i].find('\xD1') != std::string::npos)
            << lines[i];
    }
}

// A box driven on its own: the result each way out gives, OK and Enter 1, Escape and close 2.
TEST(AboutBox, EndsWithOneOnOkOrEnterAndTwoOnEscapeOrClose) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPlatform&)> end;
        int result;
    };
    const std::vector<Case> cases = {
        {"OK button", [](ScriptedPlatform& p) { p.PostCommand(IDOK); }, IDOK},
        {"Enter", [](ScriptedPlatform& p) { p.PostKey(Key::Enter); }, IDOK},
        {"Escape", [](ScriptedPlatform& p) { p.PostKey(Key::Escape); }, IDCANCEL},
        {"close box", [](ScriptedPlatform& p) { p.PostClose(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh platform for each case, so the destroy count at the end covers this box alone.
        ScriptedPlatform platform{ViewerResources()};
        CAboutDialog about(platform);
        // Runs first inside the box's own loop. It checks that the box is shown, has the OK button
        // focused and has no owner when driven on its own.
        platform.Post([&] {
            auto* w = platform.WindowByTemplate(ids::kAboutDialog);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->visible);
            EXPECT_EQ(w->focus, IDOK);
            EXPECT_EQ(w->owner, 0);
        });
        c.end(platform);
        // Queued after the ending event, so it runs only if that event left the box open.
        platform.Post([] { ADD_FAILURE() << "the box stayed open"; });
        EXPECT_EQ(about.DoModal(), c.result);
        // Exactly one destroy line for the box's template id, so the box was torn down once.
        EXPECT_EQ(platform.LogWith("destroy 100").size(), 1u);
    }
}

// Both ways in, every way out: the box is a new one owned by the viewer, which is disabled while
// it is up and afterwards exactly as it was.
TEST(AboutBox, BothWaysInAndEveryWayOutLeaveTheViewerAsItWas) {
    struct Way {
        const char* name;
        std::function<void(ScriptedPlatform&)> post;
    };
    const std::vector<Way> ins = {
        {"menu", [](ScriptedPlatform& p) { p.PostCommand(ids::kAbout); }},
        {"window menu", [](ScriptedPlatform& p) { p.PostSysCommand(ids::kSysAbout); }},
    };
    const std::vector<Way> outs = {
        {"OK", [](ScriptedPlatform& p) { p.PostCommand(IDOK); }},
        {"Enter", [](ScriptedPlatform& p) { p.PostKey(Key::Enter); }},
        {"Escape", [](ScriptedPlatform& p) { p.PostKey(Key::Escape); }},
        {"close box", [](ScriptedPlatform& p) { p.PostClose(); }},
    };
    // Two starting states, two ways in and four ways out make sixteen runs, each with a fresh
    // harness and temporary folder.
    for (bool withPicture : {false, true}) {
        for (const Way& in : ins) {
            for (const Way& out : outs) {
                SCOPED_TRACE(std::string(in.name) + " / " + out.name +
                             (withPicture ? " / picture" : " / empty"));
                ViewerHarness v;
                TempDir dir;
                if (withPicture) OpenPicture(v, dir);
                ViewerSnapshot before;
                // Taken inside the loop after any queued open has run. The log is cleared here so
                // the later checks see only the About round trip.
                v.platform.Post([&] {
                    before = Snapshot(v);
                    v.platform.ClearLog();
                });
                in.post(v.platform);
                v.platform.Post([&] {
                    auto* about = v.platform.WindowByTemplate(ids::kAboutDialog);
                    ASSERT_NE(about, nullptr);
                    EXPECT_EQ(about->owner, v.Hwnd());
                    EXPECT_TRUE(about->modalRunning);
                    EXPECT_EQ(about->focus, IDOK);
                    EXPECT_FALSE(v.platform.Window(v.Hwnd())->enabled);
                    // Centred over the viewer.
                    auto* main = v.platform.Window(v.Hwnd());
                    // The centre is the screen origin plus half the client width. A tolerance of 1
                    // absorbs the rounding of odd widths in either halving.
                    const int mainCentreX = main->screenOrigin.x + main->client.right / 2;
                    const int aboutCentreX = about->screenOrigin.x + about->client.right / 2;
                    EXPECT_LE(std::abs(mainCentreX - aboutCentreX), 1);
                });
                out.post(v.platform);
                v.platform.Post([&] {
                    EXPECT_EQ(v.platform.WindowByTemplate(ids::kAboutDialog), nullptr);
                    // The entire viewer state after the box closes must equal the snapshot taken
                    // before it opened.
                    EXPECT_EQ(Snapshot(v), before);
                    EXPECT_TRUE(Noticeable(v.platform.log).empty());
                    EXPECT_EQ(v.platform.LogWith("create 100").size(), 1u);
                    EXPECT_EQ(v.platform.LogWith("destroy 100").size(), 1u);
                });
                // The viewer itself goes on: Escape now ends it.
                v.platform.PostKey(Key::Escape);
                v.platform.Post([] { ADD_FAILURE() << "the viewer did not end"; });
                // The viewer's loop runs all the queued steps above, and the Escape queued last
                // must end it with IDCANCEL.
                EXPECT_EQ(static_cast<int>(v.dialog.DoModal()), IDCANCEL);
            }
        }
    }
}

TEST(AboutBox, FramesGoOnWhileItIsOpen) {
    ViewerHarness v;
    TempDir dir;
    OpenPicture(v, dir);
    v.platform.PostCommand(ids::kAbout);
    // Nothing has been presented yet, so the client pixel is still 0 while the box is up.
    v.platform.Post([&] { EXPECT_EQ(v.platform.ClientPixel(v.Hwnd(), 10, 10), 0u); });
    // The slow timer fires while the About box's loop is running. The next check sees its frame
    // drawn under the open box.
    v.platform.PostTimer(ViewerCommands::kSlowTimer);
    v.platform.Post([&] {
        ASSERT_NE(v.platform.WindowByTemplate(ids::kAboutDialog), nullptr);
        const std::uint32_t want =
            PixelOf(PaletteColour(DistinctPalette(), static_cast<std::uint8_t>(3)));
        EXPECT_EQ(v.platform.ClientPixel(v.Hwnd(), 10, 10), want);
    });
    v.platform.PostKey(Key::Escape);
    v.Run();
}

TEST(AboutBox, FromTheWindowMenuOfTheMinimisedViewerItIsCentredOnTheScreen) {
    ViewerHarness v;
    // The viewer is made iconic inside its loop before the window-menu command is handled, so the
    // box has no visible owner to centre over.
    v.platform.Post([&] { v.platform.SetIconic(v.Hwnd(), true); });
    v.platform.PostSysCommand(ids::kSysAbout);
    v.platform.Post([&] {
        auto* about = v.platform.WindowByTemplate(ids::kAboutDialog);
        ASSERT_NE(about, nullptr);
        // With the owner minimised, the box centre must lie within 1 of the screen centre on both
        // axes.
        const RECT screen = v.platform.screenBounds;
        EXPECT_LE(std::abs(about->screenOrigin.x + about->client.right / 2 - screen.Width() / 2),
                  1);
        EXPECT_LE(std::abs(about->screenOrigin.y + about->client.bottom / 2 - screen.Height() / 2),
                  1);
    });
    v.platform.PostKey(Key::Escape);
    v.Run();
    // Checked after the loop: the box was created once.
    EXPECT_EQ(v.platform.LogWith("create 100").size(), 1u);
}

// With no file opened yet, the report is only the display half. The viewer snapshot is unchanged
// by showing it.
TEST(InfoReport, BeforeAnyOpenShowsTheDisplayHalfOnly) {
    ViewerHarness v;
    ViewerSnapshot before;
    v.platform.Post([&] { before = Snapshot(v); });
    v.platform.PostCommand(ids::kInfo);
    v.platform.Post([&] { EXPECT_EQ(Snapshot(v), before); });
    v.Run();
    ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
    const auto& box = v.platform.messageBoxes[0];
    EXPECT_EQ(box.text, kDisplayReport);
    EXPECT_EQ(box.caption, "Debug Information!!!");
    EXPECT_EQ(box.style, MB_OK);
    // The box is owned by the display's main window, and that handle must be non-zero.
    EXPECT_EQ(box.owner, v.dialog.commands.display.mainWindow);
    EXPECT_NE(box.owner, 0);
}

TEST(InfoReport, AfterAnOpenShowsTheDisplayHalfThenTheFileHalfWithNothingBetween) {
    ViewerHarness v;
    TempDir dir;
    OpenPicture(v, dir);
    ViewerSnapshot before;
    std::string fileReport;
    v.platform.Post([&] {
        before = Snapshot(v);
        // The file report is copied after the open has run, so it is the text the report will
        // append.
        fileReport = v.dialog.commands.fileReport.str();
        v.platform.ClearLog();
    });
    // Two Info commands in a row: showing the report must not use up or alter either half.
    v.platform.PostCommand(ids::kInfo);
    v.platform.PostCommand(ids::kInfo);
    v.platform.Post([&] {
        EXPECT_EQ(Snapshot(v), before);
        // Exactly the two message boxes show in the filtered log: no file dialog, edit text or
        // progress change.
        EXPECT_EQ(Noticeable(v.platform.log).size(), 2u);  // the two boxes, nothing else
    });
    v.Run();
    ASSERT_EQ(v.platform.messageBoxes.size(), 2u);
    // The file half is checked to start with the opened file's name line, so the comparison below
    // is not against an empty string.
    ASSERT_EQ(fileReport.rfind("Til file: picture.til\n", 0), 0u) << fileReport;
    for (const auto& box : v.platform.messageBoxes) {
        // The box text is the display half followed directly by the file half, with no separator.
        EXPECT_EQ(box.text, std::string(kDisplayReport) + fileReport);
        EXPECT_EQ(box.caption, "Debug Information!!!");
        EXPECT_EQ(box.style, MB_OK);
    }
}

// Each half at its full 299 characters: the joined text holds both, whole.
TEST(InfoReport, BothHalvesAtTheirLimitsAreShownWhole) {
    ViewerHarness v;
    const std::string display(299, 'd');
    // Ending the file half with '!' makes a dropped last character show in the joined text.
    const std::string file = std::string(298, 'f') + "!";
    v.platform.Post([&] {
        v.dialog.commands.display.displayReport.Set(display);
        v.dialog.commands.fileReport.Set(file);
        // These asserts confirm each half keeps all 299 characters before Info joins them into
        // 598.
        ASSERT_EQ(v.dialog.commands.display.displayReport.size(), 299u);
        ASSERT_EQ(v.dialog.commands.fileReport.size(), 299u);
    });
    v.platform.PostCommand(ids::kInfo);
    v.Run();
    ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(v.platform.messageBoxes[0].text, display + file);
}

}  // namespace
