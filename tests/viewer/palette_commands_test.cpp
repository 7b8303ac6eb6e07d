// "Set pall..." and the "<", "x" and ">" buttons driven as a user drives them: Open first (or not),
// then the command, with the file dialogs answered from a queue. The surface pixels, the index
// canvas, the palette, the edits, the progress messages and the message boxes are checked.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export/tga_writer.h"
#include "support/til_builder.h"
#include "support/viewer_fixture.h"
#include "til/decoders.h"

using namespace win;

namespace {

// Each test builds a PallViewer, posts commands and check closures into one queue, and then Run()
// plays them in order, so every check sees only what the commands posted before it have done.
// Sprites and palette files are written into the viewer's own folder at queue time, before
// anything runs. ExpectPicture compares the surface and the index canvas against the index strings
// in kPicture for the alignment mode in force. Seen() is compared against the dialog line
// kPallDialog, the palette-name text line and ProgressLines, which pins the order of dialog, name
// update, decode and message boxes.
constexpr char kPallDialog[] =
    "filedialog open Quorvex spl files (*.spl)|*.spl|Pall files(pal.*)|pal.*||";

// A 7 x 5 sprite that looks different in each mode. Row 2 is anchored (the same in every mode),
// row 3 is empty.
TilBuilder Sprite() {
    // Mode 0 starts every row at column 0, mode 2 ends it at column 7 (row 0 has three pixels, so
    // it starts at 4), and mode 1 takes each row's start from its record. The anchored row starts
    // at 5 in all three modes, as kPicture and the starts table in
    // EachSetsItsModeAndRedrawsBothKindsOfSprite show.
    return TilBuilder()
        .type(3)
        .size(7, 5)
        .row(6, {1, 2, 1})
        .row(7, {2})
        .anchorRow(2, {2, 1})
        .row(0, {})
        .row(5, {1, 1});
}
// The sprite's indices in each mode; '.' is a pixel no row covers.
const std::vector<std::string> kPicture[3] = {
    {"121....", "2......", ".....21", ".......", "11....."},
    {".121...", "2......", ".....21", ".......", "..11..."},
    {"....121", "......2", ".....21", ".......", ".....11"},
};

// Only entries 1 and 2 are set apart because the sprite uses no other index, so a palette mix-up
// changes every drawn pixel. Entry 0 takes `rest`, but ExpectPicture expects 0 for uncovered
// pixels whatever entry 0 holds.
Palette TwoColours(Rgb one, Rgb two, Rgb rest) {
    Palette p = UniformPalette(rest);
    SetEntry(p, 1, one);
    SetEntry(p, 2, two);
    return p;
}
// The palette file named by the sprite's number (7.spl), another palette file, and the sprite's
// own palette block.
const Palette kNumbered = TwoColours({255, 0, 0}, {0, 0, 255}, {20, 20, 20});
// Every entry of the three palettes differs from the matching entry of the other two, including
// the `rest` colour, so any drawn pixel shows which palette was used.
const Palette kChosen = TwoColours({0, 255, 0}, {255, 255, 0}, {40, 40, 40});
const Palette kOwn = TwoColours({255, 0, 255}, {0, 128, 255}, {60, 60, 60});

// The mode is also the index into kPicture and into the starts table, so one Button picks both the
// expected picture and the expected row placements.
struct Button {
    int id;
    int mode;
};
// OtherKindsAreNotDecodedAgain and AfterAnOpenThatFailedNothingIsDecoded compute the expected mode
// as command - kAlignLeftButton, which holds only while these three ids are consecutive in this
// order.
const Button kButtons[3] = {
    {ids::kAlignLeftButton, 0}, {ids::kAlignOffsetButton, 1}, {ids::kAlignRightButton, 2}};

// The view's first pixel in the window: the picture's (0, 0) once a frame has been drawn.
constexpr int kViewX = 10;
constexpr int kViewY = 10;

// A viewer with a folder for its files. Commands are posted, checks run inside the viewer with
// Then(), and Run() plays it all.
struct PallViewer : ViewerHarness {
    // Each viewer gets a fresh folder, so 7.spl, pal.alt and the sprites of one case never reach
    // another case. The Set pall dialog's initialDir is compared against this folder.
    TempDir dir;

    // A type-3 sub-0 sprite beside its palette file 7.spl, and one with its palette inside.
    std::string SplSprite() {
        // The file is written when SplSprite() is called, which happens while the test is
        // queueing, so 7.spl already exists when the posted Open runs and looks for it.
        EXPECT_TRUE(WritePaletteFile(dir.Path("7.spl"), kNumbered));
        return dir.Write("spl.til", Sprite().paletteNumber(6).Bytes());
    }
    // Open records where this sprite's palette block lies as paletteOffset.
    // ShowsAnOwnPaletteSprite... checks that Set pall leaves that offset alone.
    std::string OwnSprite() { return dir.Write("own.til", Sprite().paletteInside(kOwn).Bytes()); }
    // The default length is 8 + 256 x 4 = 1032 bytes, by the layout noted in AShortPaletteFile...,
    // where 20 = 8 + 3 x 4 keeps only entries 0 to 2. The path is always pal.alt, so a second call
    // overwrites the first file.
    std::string ChosenPaletteFile(std::size_t length = 1032) {
        std::string path = dir.Path("pal.alt");
        EXPECT_TRUE(WritePaletteFile(path, kChosen, length));
        return path;
    }

    // The answer is queued before the command is posted, because the dialog that the command opens
    // takes the oldest queued answer. std::nullopt plays a cancelled dialog.
    void Open(std::optional<std::string> answer) {
        platform.QueueFileDialogAnswer(std::move(answer));
        platform.PostCommand(ids::kFileOpen);
    }
    void SetPall(std::optional<std::string> answer) {
        platform.QueueFileDialogAnswer(std::move(answer));
        platform.PostCommand(ids::kSetPall);
    }
    // The check goes into the same queue as the commands. It runs after everything posted earlier
    // and before anything posted later. Checks capture test locals by reference, which is fine
    // only because Run() is called in the same scope.
    void Then(std::function<void()> check) { platform.Post(std::move(check)); }
    // Posting the clear, rather than clearing now, removes only what the commands before it logged
    // (such as Open's progress lines). Clearing at queue time would clear an empty log and leave
    // Open's lines in Seen().
    void ClearLogFirst() {
        Then([this] { platform.ClearLog(); });
    }
    // Makes every image surface fail from now on (a decoder then reports and returns 0).
    void FailSurfacesFirst() {
        // The faults are switched on when the queue reaches this point, so the Open and the frames
        // posted before it still get their surfaces. All three kinds are set so that no other kind
        // of memory can stand in for the one that fails.
        Then([this] {
            faults->createSystemMemory = true;
            faults->createVideoMemory = true;
            faults->createOffscreen = true;
        });
    }
    // A display tick, so the client area shows what a frame draws now.
    void Tick() { platform.PostTimer(ViewerCommands::kSlowTimer); }

    // The reference lets a test write state directly, such as the alignMode set before Open in
    // OtherKindsAreNotDecodedAgain.
    TilImage& image() { return dialog.commands.tilImage; }
    // Reads 1 after a decode that produced a picture and 0 before any, after a failed decode, or
    // after an Open that could not open its file, as the tests below expect.
    std::int32_t loaded() const { return dialog.commands.display.loaded; }
    // The client area changes only when a frame is drawn, so a check of ViewPixel needs a Tick()
    // posted before it. The coordinates are picture pixels, shifted by kViewX and kViewY.
    std::uint32_t ViewPixel(int x, int y) {
        return platform.ClientPixel(Hwnd(), kViewX + x, kViewY + y);
    }

    // The surface and the index canvas against a picture of indices, in the colours of `palette`.
    void ExpectPicture(const std::vector<std::string>& rows, const Palette& palette) {
        // The ASSERTs return only from this helper, so a missing surface or a wrong size stops the
        // pixel loop but not the checks after the call.
        const ddraw::IDirectDrawSurface7* surface = dialog.commands.display.tilSurface;
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(image().imgX, 7);
        ASSERT_EQ(image().imgY, 5);
        ASSERT_EQ(image().indexCanvas.size(), 35u);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const char c = rows[y][x];
                // An uncovered pixel is expected as index 0 on the canvas and as 0 on the surface,
                // not as palette entry 0's colour. With kOwn, entry 0 is {60, 60, 60}, yet '.'
                // still expects 0.
                const int index = c == '.' ? 0 : c - '0';
                const std::uint32_t want =
                    c == '.' ? 0u
                             : PixelOf(PaletteColour(palette, static_cast<std::uint8_t>(index)));
                EXPECT_EQ(surface->Row(y)[x], want) << "surface at " << x << "," << y;
                // The canvas is row-major with width 7: pixel (5, 2) is element 2 x 7 + 5 = 19.
                EXPECT_EQ(image().indexCanvas[static_cast<std::size_t>(y) * 7 + x], index)
                    << "canvas at " << x << "," << y;
            }
        }
    }
};

// Open alone draws in mode 1, as CancelledChangesNothing shows. Pressing "<" first lets this test
// show that Set pall keeps mode 0 and does not fall back to mode 1.
TEST(SetPall, RedrawsASplSpriteWithTheChosenPaletteInTheModeInForce) {
    PallViewer v;
    v.Open(v.SplSprite());
    v.platform.PostCommand(ids::kAlignLeftButton);
    const std::string chosen = v.ChosenPaletteFile();
    // Clearing after the "<" press keeps its five progress lines out of Seen(), so the lines
    // compared below belong to Set pall alone.
    v.ClearLogFirst();
    v.SetPall(chosen);
    v.Then([&] {
        EXPECT_EQ(v.loaded(), 1);
        EXPECT_EQ(static_cast<int>(v.image().alignMode), 0);
        EXPECT_EQ(v.image().palette, kChosen);
        EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "pal.alt");
        v.ExpectPicture(kPicture[0], kChosen);
    });
    // Worked from kPicture[0]: (0, 0) and (6, 2) are index 1, which is green in kChosen, and (1,
    // 0) is index 2, which is yellow.
    v.Tick();
    v.Then([&] {
        EXPECT_EQ(v.ViewPixel(0, 0), PixelOf({0, 255, 0}));
        EXPECT_EQ(v.ViewPixel(1, 0), PixelOf({255, 255, 0}));
        EXPECT_EQ(v.ViewPixel(6, 2), PixelOf({0, 255, 0}));
    });
    v.Run();

    // The name is shown before the picture is decoded again; nothing else changes on screen.
    EXPECT_EQ(v.Seen(), Concat({{kPallDialog, "text 1005 pal.alt"}, ProgressLines(5)}));
    EXPECT_TRUE(v.platform.messageBoxes.empty());
    // back() is the Set pall request, because Open's dialog was recorded first. Here the folder
    // holds both the sprite and pal.alt.
    const FileDialogRequest& request = v.platform.fileDialogs.back();
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.defaultExt, "");
    EXPECT_EQ(request.initialName, "");
    EXPECT_EQ(request.flags, static_cast<std::uint32_t>(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST));
    EXPECT_EQ(request.initialDir, v.dir.path());
}

// Each button gets a fresh viewer, so the mode and palette left by one button never reach the
// next.
TEST(SetPall, ShowsAnOwnPaletteSpriteInTheChosenPaletteUntilAButtonRestoresItsOwn) {
    for (const Button& button : kButtons) {
        SCOPED_TRACE("button " + std::to_string(button.id));
        PallViewer v;
        std::uint32_t ownOffset = 0;
        v.Open(v.OwnSprite());
        v.Then([&] {
            // A failing ASSERT here returns only from this lambda; the later posted steps still
            // run.
            ASSERT_EQ(v.image().sub, 1);
            ownOffset = v.image().paletteOffset;
            v.ExpectPicture(kPicture[1], kOwn);
        });
        v.SetPall(v.ChosenPaletteFile());
        v.Then([&] {
            // The external-palette decoder ran: the file's own block was not read.
            EXPECT_EQ(v.loaded(), 1);
            EXPECT_EQ(v.image().palette, kChosen);
            // An equal offset shows that Set pall's decode did not touch the sprite's own block,
            // which the comment above relies on.
            EXPECT_EQ(v.image().paletteOffset, ownOffset);
            EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "pal.alt");
            v.ExpectPicture(kPicture[1], kChosen);
            // The clear runs inside the check, so Seen() after Run() holds only what the button's
            // decode logged.
            v.platform.ClearLog();
        });
        v.platform.PostCommand(button.id);
        v.Then([&] {
            EXPECT_EQ(v.loaded(), 1);
            EXPECT_EQ(static_cast<int>(v.image().alignMode), button.mode);
            // Pressing the button decodes with the sprite's own block again, so the chosen palette
            // is dropped from the image even though its name stays in the edit.
            EXPECT_EQ(v.image().palette, kOwn);
            v.ExpectPicture(kPicture[button.mode], kOwn);
            // The chosen name stays in its edit although the picture no longer uses it.
            EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "pal.alt");
        });
        v.Run();
        // One decode's five progress lines, all from the button. Set pall's lines were cleared
        // inside the check above.
        EXPECT_EQ(v.Seen(), ProgressLines(5));
    }
}

// Two sprite kinds times three buttons gives six cases, each in a fresh viewer.
TEST(AlignButtons, EachSetsItsModeAndRedrawsBothKindsOfSprite) {
    for (bool own : {false, true}) {
        for (const Button& button : kButtons) {
            SCOPED_TRACE(std::string(own ? "own" : "spl") + " button " + std::to_string(button.id));
            PallViewer v;
            v.Open(own ? v.OwnSprite() : v.SplSprite());
            v.ClearLogFirst();
            v.platform.PostCommand(button.id);
            v.Then([&] {
                EXPECT_EQ(v.loaded(), 1);
                EXPECT_EQ(static_cast<int>(v.image().alignMode), button.mode);
                v.ExpectPicture(kPicture[button.mode], own ? kOwn : kNumbered);
                // The empty row 3 is placed too: at imgX - 0 in modes 1 and 2.
                const std::int32_t starts[3][5] = {
                    {0, 0, 5, 0, 0}, {1, 0, 5, 7, 2}, {4, 6, 5, 7, 5}};
                for (int y = 0; y < 5; ++y) {
                    const RowPlacement& r = v.image().rowPlacement[static_cast<std::size_t>(y)];
                    EXPECT_EQ(r.xStart, starts[button.mode][y]) << y;
                }
            });
            v.Run();
            EXPECT_EQ(v.Seen(), ProgressLines(5));
            EXPECT_TRUE(v.platform.messageBoxes.empty());
        }
    }
}

// Pressing the mode already in force still decodes each time, as the two sets of five progress
// lines show.
TEST(AlignButtons, PressingTheModeInForceDecodesAgainEveryTime) {
    PallViewer v;
    v.Open(v.SplSprite());
    v.ClearLogFirst();
    v.platform.PostCommand(ids::kAlignOffsetButton);
    v.platform.PostCommand(ids::kAlignOffsetButton);
    v.Then([&] {
        EXPECT_EQ(v.loaded(), 1);
        v.ExpectPicture(kPicture[1], kNumbered);
    });
    v.Run();
    EXPECT_EQ(v.Seen(), Concat({ProgressLines(5), ProgressLines(5)}));
}

// With no file open, the button only stores the mode: no surface, loaded stays 0 and nothing is
// logged. The later Open then draws in mode 0 instead of mode 1.
TEST(AlignButtons, BeforeAnyFileOnlyTheModeChangesAndALaterSpriteOpensInIt) {
    PallViewer v;
    v.ClearLogFirst();
    v.platform.PostCommand(ids::kAlignLeftButton);
    v.Then([&] {
        EXPECT_EQ(static_cast<int>(v.image().alignMode), 0);
        EXPECT_EQ(v.loaded(), 0);
        EXPECT_EQ(v.dialog.commands.display.tilSurface, nullptr);
        EXPECT_TRUE(v.Seen().empty());
    });
    v.Open(v.SplSprite());
    v.Then([&] {
        EXPECT_EQ(v.loaded(), 1);
        v.ExpectPicture(kPicture[0], kNumbered);
    });
    v.Run();
    EXPECT_TRUE(v.platform.messageBoxes.empty());
}

// Without a file, Set pall stores the palette and shows its name but does not decode. After the
// Tick, the view's first pixel is still 0.
TEST(SetPall, BeforeAnyFileLoadsThePaletteAndShowsItsNameButNoPicture) {
    PallViewer v;
    v.ClearLogFirst();
    v.SetPall(v.ChosenPaletteFile());
    v.Tick();
    v.Then([&] {
        EXPECT_EQ(v.image().palette, kChosen);
        EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "pal.alt");
        EXPECT_EQ(v.loaded(), 0);
        EXPECT_EQ(v.dialog.commands.display.tilSurface, nullptr);
        EXPECT_EQ(v.ViewPixel(0, 0), 0u);
    });
    v.Run();
    EXPECT_EQ(v.Seen(), (std::vector<std::string>{kPallDialog, "text 1005 pal.alt"}));
    EXPECT_EQ(v.dialog.commands.shownPaletteName, "pal.alt");
}

// A cancelled dialog logs only the dialog line, with no name text. The edit keeps 7.spl from Open,
// and the picture stays in Open's mode 1.
TEST(SetPall, CancelledChangesNothing) {
    PallViewer v;
    v.Open(v.SplSprite());
    v.ClearLogFirst();
    v.SetPall(std::nullopt);
    v.Then([&] {
        EXPECT_EQ(v.loaded(), 1);
        EXPECT_EQ(v.image().palette, kNumbered);
        EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "7.spl");
        v.ExpectPicture(kPicture[1], kNumbered);
    });
    v.Run();
    EXPECT_EQ(v.Seen(), (std::vector<std::string>{kPallDialog}));
    EXPECT_TRUE(v.platform.messageBoxes.empty());
}

// The name reaches the edit before the file is tried, so the edit shows pal.gone even though the
// palette stays kNumbered.
TEST(SetPall, AFileThatCannotBeOpenedIsReportedAfterItsNameIsShown) {
    PallViewer v;
    v.Open(v.SplSprite());
    const ddraw::IDirectDrawSurface7* surface = nullptr;
    // The surface is captured after Open. The same pointer after Set pall shows that no new
    // surface was made.
    v.Then([&] { surface = v.dialog.commands.display.tilSurface; });
    v.ClearLogFirst();
    v.SetPall(v.dir.Path("pal.gone"));
    v.Then([&] {
        EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "pal.gone");
        EXPECT_EQ(v.loaded(), 1);
        EXPECT_EQ(v.image().palette, kNumbered);
        EXPECT_EQ(v.dialog.commands.display.tilSurface, surface);
        v.ExpectPicture(kPicture[1], kNumbered);
    });
    v.Run();
    EXPECT_EQ(v.Seen(), (std::vector<std::string>{kPallDialog, "text 1005 pal.gone",
                                                  "msgbox PAll open Error!|Can`t opeb SPL file!"}));
    ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
    // The box is owned by the main window, and that handle is checked to be nonzero.
    EXPECT_EQ(v.platform.messageBoxes[0].owner, v.dialog.commands.display.mainWindow);
    EXPECT_NE(v.platform.messageBoxes[0].owner, 0);
    EXPECT_EQ(v.platform.messageBoxes[0].style, MB_OK);
    EXPECT_EQ(v.dialog.commands.shownPaletteName, "pal.gone");
}

// Only entries 1 and 2 are checked. ExpectPicture compares against whatever palette the image now
// holds, so the entries the short file lacks may hold any value.
TEST(SetPall, AShortPaletteFileStillCountsAsLoadedAndThePictureIsDecoded) {
    PallViewer v;
    v.Open(v.SplSprite());
    v.ClearLogFirst();
    // 8 + 3 x 4 bytes: entries 0, 1 and 2, whatever the rest becomes.
    v.SetPall(v.ChosenPaletteFile(20));
    v.Then([&] {
        EXPECT_EQ(v.loaded(), 1);
        EXPECT_EQ(PaletteColour(v.image().palette, 1), (Rgb{0, 255, 0}));
        EXPECT_EQ(PaletteColour(v.image().palette, 2), (Rgb{255, 255, 0}));
        v.ExpectPicture(kPicture[1], v.image().palette);
    });
    v.Run();
    EXPECT_EQ(v.Seen(), Concat({{kPallDialog, "text 1005 pal.alt"}, ProgressLines(5)}));
    EXPECT_TRUE(v.platform.messageBoxes.empty());
}

// The decoder's own message, then no picture: loaded is 0 and the next frame shows nothing.
TEST(PaletteAndAlignment, AFailedDecodeLeavesNothingLoadedAndNothingDrawn) {
    // `command` posts one command. For Set pall it also queues the dialog answer, so each case
    // needs only one call.
    struct Case {
        const char* name;
        std::function<void(PallViewer&)> command;
    };
    const std::vector<Case> cases = {
        {"Set pall", [](PallViewer& v) { v.SetPall(v.ChosenPaletteFile()); }},
        {"<", [](PallViewer& v) { v.platform.PostCommand(ids::kAlignLeftButton); }},
        {"x", [](PallViewer& v) { v.platform.PostCommand(ids::kAlignOffsetButton); }},
        {">", [](PallViewer& v) { v.platform.PostCommand(ids::kAlignRightButton); }},
    };
    for (bool own : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (own ? " own" : " spl"));
            PallViewer v;
            v.Open(own ? v.OwnSprite() : v.SplSprite());
            v.Tick();
            // In mode 1, pixel (2, 4) is index 1 of row 4, so a nonzero value proves a picture was
            // drawn before the faults start.
            v.Then([&] { EXPECT_NE(v.ViewPixel(2, 4), 0u); });
            // The faults go into the queue after the first Tick, so Open's decode and its frame
            // succeed and only the command's decode fails.
            v.FailSurfacesFirst();
            v.ClearLogFirst();
            c.command(v);
            v.Tick();
            v.Then([&] {
                EXPECT_EQ(v.loaded(), 0);
                EXPECT_EQ(v.dialog.commands.display.tilSurface, nullptr);
                for (int y = 0; y < 5; ++y) {
                    for (int x = 0; x < 7; ++x) EXPECT_EQ(v.ViewPixel(x, y), 0u) << x << "," << y;
                }
            });
            v.Run();
            const std::vector<std::string> seen = v.Seen();
            ASSERT_FALSE(seen.empty());
            // Only the last line is checked, because for Set pall the dialog and name lines come
            // before the decoder's message.
            EXPECT_EQ(seen.back(), "msgbox Open file Error!!!|Can`t creating til surface!");
            // No progress line appears, so the surface failure is reported before the decoder
            // reports any progress.
            EXPECT_TRUE(v.platform.LogWith("progress").empty());
        }
    }
}

// A 7 x 5 type-1 picture of indices 1..35, row by row, with its palette block inside.
std::vector<std::uint8_t> FlatIndices() {
    // Pixel (x, y) holds index 1 + x + 7y, so each of the 35 pixels uses a different palette
    // entry.
    std::vector<std::uint8_t> out;
    for (int i = 1; i <= 35; ++i) out.push_back(static_cast<std::uint8_t>(i));
    return out;
}
// Red is 255 - i, so no two entries are equal and any index mix-up changes the expected colour.
Palette ShuffledPalette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        SetEntry(p, i,
                 {static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>((i * 53) % 256),
                  static_cast<std::uint8_t>(i)},
                 0x5A);
    }
    return p;
}

TEST(SetPall, OnAFlatPictureReplacesOnlyThePaletteAndSaveConvertsThroughIt) {
    PallViewer v;
    const Palette own = DistinctPalette();
    const Palette chosen = ShuffledPalette();
    const std::string chosenPath = v.dir.Path("pal.001");
    ASSERT_TRUE(WritePaletteFile(chosenPath, chosen));
    v.Open(v.dir.Write(
        "flat.til",
        TilBuilder().type(1).size(7, 5).paletteInside(own).indices(FlatIndices()).Bytes()));
    v.ClearLogFirst();
    v.SetPall(chosenPath);
    v.Then([&] {
        // Only the dialog and name lines are logged, with no progress lines: Set pall does not
        // decode a flat picture.
        EXPECT_EQ(v.Seen(), (std::vector<std::string>{kPallDialog, "text 1005 pal.001"}));
        EXPECT_EQ(v.loaded(), 1);
        EXPECT_EQ(v.image().palette, chosen);
        // The surface still holds the picture drawn with the file's own palette.
        const ddraw::IDirectDrawSurface7* surface = v.dialog.commands.display.tilSurface;
        ASSERT_NE(surface, nullptr);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const auto index = static_cast<std::uint8_t>(1 + x + 7 * y);
                EXPECT_EQ(surface->Row(y)[x], PixelOf(PaletteColour(own, index))) << x << "," << y;
            }
        }
    });
    // Save converts the indices once more, through the palette now in force.
    const std::string out = v.dir.Path("flat.tga");
    v.platform.QueueFileDialogAnswer(out);
    v.platform.PostCommand(ids::kFileSave);
    v.Run();
    EXPECT_TRUE(v.platform.messageBoxes.empty());

    const auto header = TgaHeader(7, 5);
    std::vector<std::uint8_t> expected(header.begin(), header.end());
    // Pixels are expected in index order, row by row, as blue, green, red. Index 1 is {254, 53, 1}
    // in the chosen palette, which gives the bytes 1, 53, 254.
    for (int i = 1; i <= 35; ++i) {
        const Rgb c = PaletteColour(chosen, static_cast<std::uint8_t>(i));
        expected.insert(expected.end(), {c.b, c.g, c.r});
    }
    EXPECT_EQ(ReadFileBytes(out), expected);
}

// Pictures that are not row-record sprites: a button changes the mode and Set pall the palette and
// its name; nothing is decoded and the picture stays.
TEST(PaletteAndAlignment, OtherKindsAreNotDecodedAgain) {
    // `loaded` is the value Open leaves for that kind. The type 2 file leaves 0 and no surface.
    struct Kind {
        const char* name;
        TilBuilder file;
        int loaded;
    };
    const std::vector<Kind> kinds = {
        {"type 1 sub 1", TilBuilder().type(1).size(7, 5).paletteInside(kOwn).indices(FlatIndices()),
         1},
        {"type 1 sub 0",
         TilBuilder().type(1).size(7, 5).flag8(0).pixels16(std::vector<std::uint16_t>(35, 0xF800)),
         1},
        {"type 2", TilBuilder().type(2).size(7, 5), 0},
    };
    for (const Kind& kind : kinds) {
        for (int command : {ids::kAlignLeftButton, ids::kAlignOffsetButton, ids::kAlignRightButton,
                            ids::kSetPall}) {
            SCOPED_TRACE(std::string(kind.name) + " command " + std::to_string(command));
            PallViewer v;
            // Mode 7 is not one any button sets. The Set pall case proves the mode is untouched,
            // and each button case proves it wrote 0, 1 or 2.
            v.image().alignMode = static_cast<RowAlign>(7);
            v.Open(v.dir.Write("picture.til", kind.file.Bytes()));
            const ddraw::IDirectDrawSurface7* surface = nullptr;
            std::vector<std::uint32_t> pixels;
            Palette before{};
            v.Then([&] {
                ASSERT_EQ(v.loaded(), kind.loaded);
                surface = v.dialog.commands.display.tilSurface;
                before = v.image().palette;
                // With no surface (type 2) there are no pixels to keep, and the comparison below
                // is skipped.
                if (surface != nullptr) {
                    for (int y = 0; y < 5; ++y)
                        pixels.insert(pixels.end(), surface->Row(y), surface->Row(y) + 7);
                }
                v.platform.ClearLog();
            });
            if (command == ids::kSetPall) {
                v.SetPall(v.ChosenPaletteFile());
            } else {
                v.platform.PostCommand(command);
            }
            v.Then([&] {
                EXPECT_EQ(v.loaded(), kind.loaded);
                EXPECT_EQ(v.dialog.commands.display.tilSurface, surface);
                if (surface != nullptr) {
                    std::vector<std::uint32_t> now;
                    for (int y = 0; y < 5; ++y)
                        now.insert(now.end(), surface->Row(y), surface->Row(y) + 7);
                    EXPECT_EQ(now, pixels);
                }
                if (command == ids::kSetPall) {
                    EXPECT_EQ(static_cast<int>(v.image().alignMode), 7);
                    EXPECT_EQ(v.image().palette, kChosen);
                    EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "pal.alt");
                } else {
                    EXPECT_EQ(static_cast<int>(v.image().alignMode),
                              command - ids::kAlignLeftButton);
                    EXPECT_EQ(v.image().palette, before);
                }
            });
            v.Run();
            // No progress lines and no message box: neither the buttons nor Set pall decoded these
            // kinds or reported an error.
            EXPECT_TRUE(v.platform.LogWith("progress").empty());
            EXPECT_TRUE(v.platform.LogWith("msgbox").empty());
        }
    }
}

// After an Open that could not open its file, type and sub still say "sprite" but no file is open:
// the decoder returns 0 at once, so nothing is decoded or drawn and loaded stays 0.
TEST(PaletteAndAlignment, AfterAnOpenThatFailedNothingIsDecoded) {
    for (int command :
         {ids::kAlignLeftButton, ids::kAlignOffsetButton, ids::kAlignRightButton, ids::kSetPall}) {
        for (bool own : {false, true}) {
            SCOPED_TRACE(std::to_string(command) + (own ? " own" : " spl"));
            PallViewer v;
            v.Open(own ? v.OwnSprite() : v.SplSprite());
            // The second Open's file never exists, so the first sprite's type stays behind while
            // its file is closed.
            v.Open(v.dir.Path("vanished.til"));
            Palette before{};
            v.Then([&] {
                ASSERT_EQ(v.image().type, 3);
                ASSERT_FALSE(v.image().tilFile.IsOpen());
                ASSERT_EQ(v.loaded(), 0);
                before = v.image().palette;
                v.platform.ClearLog();
                // The message box from the failed Open is cleared, so the check after Run() covers
                // only the command.
                v.platform.messageBoxes.clear();
            });
            if (command == ids::kSetPall) {
                v.SetPall(v.ChosenPaletteFile());
            } else {
                v.platform.PostCommand(command);
            }
            v.Tick();
            v.Then([&] {
                EXPECT_EQ(v.loaded(), 0);
                // In mode 1, (2, 4) is a drawn pixel of the sprite, so 0 there shows that nothing
                // was drawn.
                EXPECT_EQ(v.ViewPixel(0, 2), 0u);
                EXPECT_EQ(v.ViewPixel(2, 4), 0u);
                if (command == ids::kSetPall) {
                    EXPECT_EQ(v.image().palette, kChosen);
                    EXPECT_EQ(v.EditText(ids::kPaletteNameEdit), "pal.alt");
                } else {
                    EXPECT_EQ(static_cast<int>(v.image().alignMode),
                              command - ids::kAlignLeftButton);
                    EXPECT_EQ(v.image().palette, before);
                }
            });
            v.Run();
            EXPECT_TRUE(v.platform.LogWith("progress").empty());
            EXPECT_TRUE(v.platform.messageBoxes.empty());
        }
    }
}

}  // namespace
