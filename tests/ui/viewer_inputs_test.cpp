// The main window's added inputs on the scripted platform: the folder keys, the palette keys, the
// tooltip over the view and a dropped file. Each key step must be exactly the dialog command with
// that file, and nothing at all where there is nothing to step to.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/til_builder.h"
#include "support/viewer_fixture.h"
#include "til/til_header.h"

using namespace win;

namespace {

constexpr int kViewX = 10;
constexpr int kViewY = 10;

// A 4 x 2 flat picture of one palette index `index` whose palette lies inside.
std::vector<std::uint8_t> Flat(std::uint8_t index, Rgb colour) {
    Palette p = UniformPalette({0, 0, 0});
    SetEntry(p, index, colour);
    return TilBuilder()
        .type(1)
        .size(4, 2)
        .paletteInside(p)
        .indices(std::vector<std::uint8_t>(8, index))
        .Bytes();
}

struct Viewer : ViewerHarness {
    TempDir dir;

    void Open(const std::string& path) {
        platform.QueueFileDialogAnswer(path);
        platform.PostCommand(ids::kFileOpen);
    }
    void Then(std::function<void()> check) { platform.Post(std::move(check)); }
    void ClearLogFirst() {
        Then([this] { platform.ClearLog(); });
    }
    std::uint32_t Pixel(int x, int y) { return dialog.commands.display.tilSurface->Row(y)[x]; }
};

TEST(FolderKeys, StepThroughTheFolderInNaturalOrderAndStopAtTheEnds) {
    Viewer v;
    const std::vector<std::pair<std::string, Rgb>> files = {{"a1.til", {10, 0, 0}},
                                                            {"a2.til", {20, 0, 0}},
                                                            {"A10.til", {30, 0, 0}},
                                                            {"b.TIL", {40, 0, 0}}};
    for (const auto& [name, colour] : files) v.dir.Write(name, Flat(3, colour));
    v.dir.Write("notes.txt", {1, 2, 3});
    v.dir.Write("7.spl", std::vector<std::uint8_t>(1032, 0));
    v.Open(v.dir.Path("a2.til"));

    struct Step {
        Key key;
        const char* shown;  // the file name field afterwards
        bool opened;        // whether the key opened a file
    };
    const std::vector<Step> steps = {
        {Key::PageDown, "A10.til", true}, {Key::PageDown, "b.TIL", true},
        {Key::PageDown, "b.TIL", false},  {Key::End, "b.TIL", false},
        {Key::Home, "a1.til", true},      {Key::PageUp, "a1.til", false},
        {Key::Home, "a1.til", false},     {Key::End, "b.TIL", true},
        {Key::PageUp, "A10.til", true},   {Key::PageUp, "a2.til", true},
    };
    for (const Step& step : steps) {
        v.ClearLogFirst();
        v.platform.PostKey(step.key);
        v.Then([&v, step, &files] {
            SCOPED_TRACE(std::string("to ") + step.shown);
            EXPECT_EQ(v.EditText(ids::kFileNameEdit), step.shown);
            if (!step.opened) {
                EXPECT_TRUE(v.platform.log.empty()) << v.platform.log.front();
                return;
            }
            // Exactly "Open..." without its dialog: the decode, then the fields that changed
            // (all the files have the same size and type).
            EXPECT_EQ(v.Seen(),
                      Concat({ProgressLines(2), {std::string("text 1000 ") + step.shown}}));
            EXPECT_EQ(v.dialog.commands.display.loaded, 1);
            for (const auto& [name, colour] : files) {
                if (name == step.shown) {
                    EXPECT_EQ(v.Pixel(3, 1), PixelOf(colour));
                }
            }
            EXPECT_NE(std::string(v.dialog.commands.fileReport.str()).find(step.shown),
                      std::string::npos);
        });
    }
    v.Run();
}

TEST(FolderKeys, DoNothingWithoutAnotherFileBeforeAnOpenOrWhileAModalBoxIsUp) {
    Viewer v;
    const std::string only = v.dir.Write("only.til", Flat(1, {1, 2, 3}));
    // Before any file: nothing.
    v.ClearLogFirst();
    for (Key key : {Key::PageDown, Key::PageUp, Key::Home, Key::End}) v.platform.PostKey(key);
    v.Then([&] { EXPECT_TRUE(v.platform.log.empty()); });
    // One file alone in its folder: nothing either.
    v.Open(only);
    v.ClearLogFirst();
    for (Key key : {Key::PageDown, Key::PageUp, Key::Home, Key::End}) v.platform.PostKey(key);
    v.Then([&] { EXPECT_TRUE(v.platform.log.empty()); });
    // A second file, but the About box is up: its window takes the key, and ignores it.
    v.Then([&] { v.dir.Write("other.til", Flat(1, {4, 5, 6})); });
    v.platform.PostCommand(ids::kAbout);
    v.ClearLogFirst();
    v.platform.PostKey(Key::PageDown);
    v.Then([&] { EXPECT_TRUE(v.platform.LogWith("text ").empty()); });
    v.platform.PostKey(Key::Escape);  // closes the About box
    v.Then([&] { EXPECT_EQ(v.EditText(ids::kFileNameEdit), "only.til"); });
    // Afterwards the key works.
    v.platform.PostKey(Key::PageDown);
    v.Then([&] { EXPECT_EQ(v.EditText(ids::kFileNameEdit), "other.til"); });
    v.Run();
}

TEST(FolderKeys, AFileThatVanishedStepsFromWhereItStood) {
    Viewer v;
    for (const char* name : {"f1.til", "f2.til", "f3.til"}) v.dir.Write(name, Flat(1, {9, 9, 9}));
    v.Open(v.dir.Path("f2.til"));
    v.Then([&] { std::filesystem::remove(v.dir.Path("f2.til")); });
    v.platform.PostKey(Key::PageDown);
    v.Then([&] { EXPECT_EQ(v.EditText(ids::kFileNameEdit), "f3.til"); });
    v.Then([&] { std::filesystem::remove(v.dir.Path("f3.til")); });
    v.platform.PostKey(Key::PageUp);
    v.Then([&] { EXPECT_EQ(v.EditText(ids::kFileNameEdit), "f1.til"); });
    // The folder itself gone: nothing, and no message.
    v.Then([&] { std::filesystem::remove_all(v.dir.path()); });
    v.ClearLogFirst();
    v.platform.PostKey(Key::Home);
    v.Then([&] { EXPECT_TRUE(v.platform.log.empty()); });
    v.Run();
    std::filesystem::create_directory(v.dir.path());  // for the folder's own clean-up
}

// A sprite whose palette lies in 7.spl: index 1 in row 0, index 2 anchored in row 1, then an
// empty row.
TilBuilder Sprite() {
    return TilBuilder().type(3).size(5, 3).row(5, {1, 1}).anchorRow(2, {2, 2}).row(0, {});
}

Palette PaletteOf(std::uint8_t red) {
    Palette p = UniformPalette({0, 0, 0});
    SetEntry(p, 1, {red, 1, 1});
    SetEntry(p, 2, {red, 2, 2});
    return p;
}

TEST(PaletteKeys, StepThroughThePaletteFilesOfTheShownPalettesFolder) {
    Viewer v;
    const std::string til = v.dir.Write("spr.til", Sprite().paletteNumber(6).Bytes());
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("7.spl"), PaletteOf(70)));
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("pal.B"), PaletteOf(2)));
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("pal.a"), PaletteOf(1)));
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("x10.spl"), PaletteOf(10)));
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("x9.SPL"), PaletteOf(9)));
    v.dir.Write("other.til", Sprite().paletteNumber(6).Bytes());
    v.Open(til);
    struct Step {
        char key;
        const char* shown;
        std::uint8_t red;  // of index 1 on the picture
        bool applied;
    };
    const std::vector<Step> steps = {
        {'[', "7.spl", 70, false}, {']', "pal.a", 1, true},    {']', "pal.B", 2, true},
        {']', "x9.SPL", 9, true},  {']', "x10.spl", 10, true}, {']', "x10.spl", 10, false},
        {'[', "x9.SPL", 9, true},
    };
    for (const Step& step : steps) {
        v.ClearLogFirst();
        v.platform.PostChar(step.key);
        v.Then([&v, step] {
            SCOPED_TRACE(std::string(1, step.key) + " to " + step.shown);
            EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), step.shown);
            EXPECT_EQ(v.Pixel(0, 0), PixelOf({step.red, 1, 1}));
            EXPECT_EQ(v.Pixel(4, 1), PixelOf({step.red, 2, 2}));
            if (!step.applied) {
                EXPECT_TRUE(v.platform.log.empty());
                return;
            }
            // Exactly "Set pall..." without its dialog: the name, then the decode.
            EXPECT_EQ(v.Seen(),
                      Concat({{std::string("text 1005 ") + step.shown}, ProgressLines(3)}));
        });
    }
    // Other characters are not taken.
    v.ClearLogFirst();
    v.platform.PostChar('a');
    v.Then([&] { EXPECT_TRUE(v.platform.log.empty()); });
    v.Run();
}

TEST(PaletteKeys, UseTheChosenPalettesFolderOrTheTilFolderWithoutOne) {
    Viewer v;
    TempDir elsewhere;
    ASSERT_TRUE(WritePaletteFile(elsewhere.Path("p1.spl"), PaletteOf(11)));
    ASSERT_TRUE(WritePaletteFile(elsewhere.Path("p2.spl"), PaletteOf(12)));
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("pal.here"), PaletteOf(50)));
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("pal.there"), PaletteOf(60)));
    // A sprite with its palette inside: no palette file is shown, so the .til file's folder is
    // used, from its first palette file on ("]") or its last ("[").
    Palette own = PaletteOf(99);
    const std::string til = v.dir.Write("own.til", Sprite().paletteInside(own).Bytes());
    v.Open(til);
    v.platform.PostChar('[');
    v.Then([&] {
        EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "pal.there");
        EXPECT_EQ(v.Pixel(0, 0), PixelOf({60, 1, 1}));
    });
    // "Set pall..." with a palette in another folder: the keys go on there.
    v.platform.QueueFileDialogAnswer(elsewhere.Path("p1.spl"));
    v.platform.PostCommand(ids::kSetPall);
    v.platform.PostChar(']');
    v.Then([&] {
        EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "p2.spl");
        EXPECT_EQ(v.Pixel(0, 0), PixelOf({12, 1, 1}));
    });
    // The shown palette's folder emptied: nothing to step to, and no message.
    v.Then([&] {
        std::filesystem::remove(elsewhere.Path("p1.spl"));
        std::filesystem::remove(elsewhere.Path("p2.spl"));
    });
    v.ClearLogFirst();
    v.platform.PostChar('[');
    v.platform.PostChar(']');
    v.Then([&] {
        EXPECT_TRUE(v.platform.log.empty());
        EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "p2.spl");
    });
    v.Run();
}

TEST(PaletteKeys, DoNothingForTheKindsSetPallDoesNotRedraw) {
    Viewer v;
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("7.spl"), PaletteOf(70)));
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("8.spl"), PaletteOf(80)));
    const std::string flat = v.dir.Write("flat.til", Flat(1, {5, 5, 5}));
    v.Open(flat);
    v.ClearLogFirst();
    v.platform.PostChar(']');
    v.platform.PostChar('[');
    v.Then([&] {
        EXPECT_TRUE(v.platform.log.empty());
        EXPECT_EQ(v.Pixel(0, 0), PixelOf({5, 5, 5}));
    });
    v.Run();
}

struct ToolTipCase {
    const char* what;
    int clientX, clientY;
    const char* text;  // nullptr: no tooltip
};

// Moves the pointer over each case in turn and checks the tooltip after each move.
void ExpectToolTips(Viewer& v, const std::vector<ToolTipCase>& cases) {
    for (const ToolTipCase& c : cases) {
        v.platform.PostMouseMove(c.clientX, c.clientY);
        v.Then([&v, c] {
            SCOPED_TRACE(c.what);
            const auto* w = v.platform.Window(v.Hwnd());
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->toolTip, c.text == nullptr ? "" : c.text);
            if (c.text != nullptr) {
                EXPECT_EQ(w->toolTipAt, (POINT{c.clientX, c.clientY}));
            }
        });
    }
}

TEST(ViewToolTip, OneToOneViewsOfEachKind) {
    Viewer v;
    Palette palette = UniformPalette({0, 0, 0});
    SetEntry(palette, 7, {1, 2, 3});
    SetEntry(palette, 200, {250, 128, 4});
    v.Open(v.dir.Write("flat8.til", TilBuilder()
                                        .type(1)
                                        .size(3, 2)
                                        .paletteInside(palette)
                                        .indices({7, 7, 7, 7, 7, 200})
                                        .Bytes()));
    ExpectToolTips(
        v, {
               {"first pixel", kViewX, kViewY, "x 0, y 0: index 7 (r 1, g 2, b 3)"},
               {"last pixel", kViewX + 2, kViewY + 1, "x 2, y 1: index 200 (r 250, g 128, b 4)"},
               {"right of the picture", kViewX + 3, kViewY, nullptr},
               {"below the picture", kViewX, kViewY + 2, nullptr},
               {"back on it", kViewX + 1, kViewY + 1, "x 1, y 1: index 7 (r 1, g 2, b 3)"},
               {"left of the view", kViewX - 1, kViewY, nullptr},
               {"above the view", kViewX, kViewY - 1, nullptr},
           });
    v.Open(v.dir.Write("flat16.til",
                       TilBuilder().type(1).size(2, 1).pixels16({0xF800, 0x07E0}).Bytes()));
    ExpectToolTips(
        v, {
               {"16-bit red", kViewX, kViewY, "x 0, y 0: value 0xF800 (r 255, g 3, b 7)"},
               {"16-bit green", kViewX + 1, kViewY, "x 1, y 0: value 0x07E0 (r 7, g 255, b 7)"},
           });
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("7.spl"), PaletteOf(70)));
    v.Open(v.dir.Write("rows.til", Sprite().paletteNumber(6).Bytes()));
    ExpectToolTips(
        v, {
               {"covered", kViewX + 1, kViewY, "x 1, y 0: index 1 (r 70, g 1, b 1)"},
               {"right of row 0", kViewX + 2, kViewY, "x 2, y 0: not covered"},
               {"anchored row", kViewX + 3, kViewY + 1, "x 3, y 1: index 2 (r 70, g 2, b 2)"},
               {"empty row", kViewX + 4, kViewY + 2, "x 4, y 2: not covered"},
           });
    // The right-aligned mode moves row 0: the tooltip follows the picture as drawn.
    v.platform.PostCommand(ids::kAlignRightButton);
    ExpectToolTips(
        v, {
               {"row 0 moved right", kViewX + 4, kViewY, "x 4, y 0: index 1 (r 70, g 1, b 1)"},
               {"row 0's old place", kViewX, kViewY, "x 0, y 0: not covered"},
           });
    v.ClearLogFirst();
    v.platform.PostMouseLeave();
    v.Then([&] { EXPECT_EQ(v.platform.log, (std::vector<std::string>{"tooltip hide"})); });
    v.Run();
}

TEST(ViewToolTip, ScaledViewsTakeThePixelUnderTheViewPixelsCentre) {
    Viewer v;
    Palette palette = DistinctPalette();
    // Index of pixel (x, y): (x + 3y) mod 256.
    const auto picture = [&](int width, int height) {
        std::vector<std::uint8_t> indices;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) indices.push_back(static_cast<std::uint8_t>(x + 3 * y));
        }
        return TilBuilder()
            .type(1)
            .size(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height))
            .paletteInside(palette)
            .indices(indices)
            .Bytes();
    };
    const auto text = [&](int x, int y) {
        const auto index = static_cast<std::uint8_t>(x + 3 * y);
        const Rgb c = PaletteColour(palette, index);
        return "x " + std::to_string(x) + ", y " + std::to_string(y) + ": index " +
               std::to_string(index) + " (r " + std::to_string(c.r) + ", g " + std::to_string(c.g) +
               ", b " + std::to_string(c.b) + ")";
    };
    // 600 x 100 is scaled (600 wide or more): columns 1:1, rows stretched 480 / 100.
    v.Open(v.dir.Write("wide.til", picture(600, 100)));
    const std::string a = text(599, 0), b = text(0, 99), c = text(17, 2);
    ExpectToolTips(v, {
                          {"top-right", kViewX + 599, kViewY, a.c_str()},
                          {"bottom-left", kViewX, kViewY + 479, b.c_str()},
                          {"inside", kViewX + 17, kViewY + 12, c.c_str()},  // (25 * 100) / 960
                          {"right of the view", kViewX + 600, kViewY, nullptr},
                      });
    // 2000 x 1000: view pixels whose source lies past the 900 x 900 back buffer show nothing of
    // the picture, so they have no tooltip.
    v.Open(v.dir.Write("huge.til", picture(2000, 1000)));
    const std::string d = text(335, 1), e = text(898, 896), f = text(1, 1);
    ExpectToolTips(v, {
                          // Column 201 * 2000 / 1200 = 335, row 1 * 1000 / 960 = 1.
                          {"inside the back buffer", kViewX + 100, kViewY, d.c_str()},
                          // Column 539 * 2000 / 1200 = 898, row 861 * 1000 / 960 = 896.
                          {"near the buffer's corner", kViewX + 269, kViewY + 430, e.c_str()},
                          {"past the buffer's right", kViewX + 270, kViewY, nullptr},
                          {"past the buffer's bottom", kViewX, kViewY + 432, nullptr},
                          // Column 1 * 2000 / 1200 = 1, row 1 * 1000 / 960 = 1.
                          {"top-left", kViewX, kViewY, f.c_str()},
                      });
    v.Run();
}

}  // namespace

namespace {

TEST(ViewToolTip, FollowsThePictureWhenAKeyChangesItUnderAStillPointer) {
    Viewer v;
    v.dir.Write("a1.til", Flat(3, {10, 0, 0}));
    v.dir.Write("a2.til", Flat(4, {20, 0, 0}));
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("7.spl"), PaletteOf(70)));
    ASSERT_TRUE(WritePaletteFile(v.dir.Path("8.spl"), PaletteOf(80)));
    v.Open(v.dir.Path("a1.til"));
    ExpectToolTips(v, {{"first file", kViewX + 1, kViewY, "x 1, y 0: index 3 (r 10, g 0, b 0)"}});
    v.platform.PostKey(Key::PageDown);
    v.Then([&] {
        EXPECT_EQ(v.platform.Window(v.Hwnd())->toolTip, "x 1, y 0: index 4 (r 20, g 0, b 0)");
    });
    v.Open(v.dir.Write("spr.til", Sprite().paletteNumber(6).Bytes()));
    v.platform.PostMouseMove(kViewX, kViewY);
    v.platform.PostChar(']');
    v.Then([&] {
        EXPECT_EQ(v.platform.Window(v.Hwnd())->toolTip, "x 0, y 0: index 1 (r 80, g 1, b 1)");
    });
    // Once the pointer has left, a key shows no tooltip.
    v.platform.PostMouseLeave();
    v.platform.PostChar('[');
    v.Then([&] { EXPECT_EQ(v.platform.Window(v.Hwnd())->toolTip, ""); });
    v.Run();
}

}  // namespace
