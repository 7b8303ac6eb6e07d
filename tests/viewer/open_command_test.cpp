// "Open..." driven as a user drives it: the command goes to the viewer on the scripted platform,
// the file dialogs are answered from a queue, and the edits, the message boxes, the progress
// messages and the report are checked in the order they happen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/til_builder.h"
#include "support/viewer_fixture.h"
#include "til/til_header.h"

using namespace win;

namespace {

// The exact log line the scripted platform records when the .til dialog is shown, filter string
// included. Seen() sequences are compared against it whole, so any change to the viewer's filter
// text must be made here too.
constexpr char kTilDialog[] =
    "filedialog open Quorvex til files (*.til)|*.til|All files(*.*)|*.*||";
// The log line of the second dialog, the one Open shows for a palette file when the numbered
// palette file is not beside the .til file.
constexpr char kSplDialog[] =
    "filedialog open Quorvex spl files (*.spl)|*.spl|All files(*.*)|*.*||";
// This same line both opens and closes each header block in the report.
constexpr char kPlusLine[] = "+++++++++++++++++++++++++++++++++++++++++\n";

// Builds the report text for one header, for example Block(3, 0, 7, 5) is the plus line, "type:3
// sub:0", "imgX:7 imgY:5", an empty line, then the plus line again. Tests compare report tails
// against it and use its size to cut the report.
std::string Block(int type, int sub, int imgX, int imgY) {
    return std::string(kPlusLine) + "type:" + std::to_string(type) + " sub:" + std::to_string(sub) +
           "\nimgX:" + std::to_string(imgX) + " imgY:" + std::to_string(imgY) + "\n\n" + kPlusLine;
}

// A 7 x 5 sprite whose palette lies in palette file N + 1; index 1 on its left, 2 on its right.
TilBuilder Sprite(std::int32_t paletteNumber) {
    // Palette number N names file N + 1, so Sprite(6) looks for 7.spl, Sprite(41) for 42.spl and
    // Sprite(0) for 1.spl. The fourth row is empty, and the last row puts index 2 at the right
    // edge, which is why Pixel(6, 4) is blue.
    return TilBuilder()
        .type(3)
        .size(7, 5)
        .paletteNumber(paletteNumber)
        .row(7, {1, 1, 1})
        .row(7, {1})
        .anchorRow(2, {2, 2})
        .row(0, {})
        .row(3, {2, 2, 2});
}

// Unused entries are grey rather than black, so a palette comparison also catches a palette that
// was read only in part. Index 1 comes back from the surface as 0xFF0000 and index 2 as 0x0000FF.
Palette SpritePalette() {
    Palette p = UniformPalette({20, 20, 20});
    SetEntry(p, 1, {255, 0, 0});
    SetEntry(p, 2, {0, 0, 255});
    return p;
}

// Counts this process's open descriptors on Linux. The count includes the one the iterator holds
// while it runs, the same on every call, so only differences between calls mean anything.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Each test gets a fresh viewer and folder. Every Open and Then only posts work, and v.Run()
// carries it out in posting order, so the order of these calls in a test is the order of events.
class OpenCommand : public ::testing::Test {
  protected:
    // Queues the answers of the dialogs of one Open and posts the command.
    void Open(const std::vector<std::optional<std::string>>& answers) {
        // Answers are taken one per dialog, in order. std::nullopt answers a dialog as cancelled.
        for (auto& a : answers) v.platform.QueueFileDialogAnswer(a);
        v.platform.PostCommand(ids::kFileOpen);
    }
    // Runs `check` inside the running viewer, where the edits can be read.
    void Then(std::function<void()> check) { v.platform.Post(std::move(check)); }
    // Posted rather than called at once, so the log is cleared at this point in the queue, and
    // Seen() afterwards holds only what follows.
    void ClearLogFirst() {
        v.platform.Post([this] { v.platform.ClearLog(); });
    }
    std::vector<std::string> Seen() const { return v.Seen(); }
    std::string Edit(int id) { return v.EditText(id); }
    TilImage& image() { return v.dialog.commands.tilImage; }
    std::int32_t loaded() const { return v.dialog.commands.display.loaded; }
    // Reads row y, column x of the decoded surface, so the surface must exist: it is null after a
    // cancelled palette dialog.
    std::uint32_t Pixel(int x, int y) { return v.dialog.commands.display.tilSurface->Row(y)[x]; }

    ViewerHarness v;
    // Holds every file a test writes, and gives the folder that the dialogs are expected to start
    // in.
    TempDir dir;
};

// A sprite whose numbered palette file is found needs no second dialog. The sizes, the name and
// the palette name looked for are logged before the five progress lines, and the type is logged
// last.
TEST_F(OpenCommand, PaletteFileFoundBesideTheFileShowsNamesBeforeDecodingAndTypeLast) {
    const std::string til = dir.Write("knight.til", Sprite(6).Bytes());
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), SpritePalette()));
    ClearLogFirst();
    Open({til});
    Then([&] {
        EXPECT_EQ(loaded(), 1);
        EXPECT_EQ(Edit(ids::kFileNameEdit), "knight.til");
        EXPECT_EQ(Edit(ids::kPaletteNameEdit), "7.spl");
        EXPECT_EQ(Edit(ids::kTypeEdit), "3");
        EXPECT_EQ(Edit(ids::kImgXEdit), "7");
        EXPECT_EQ(Edit(ids::kImgYEdit), "5");
        ASSERT_NE(v.dialog.commands.display.tilSurface, nullptr);
        EXPECT_EQ(Pixel(0, 0), 0xFF0000u);  // row 0 starts at the left edge in mode 1
        EXPECT_EQ(Pixel(6, 0), 0u);
        EXPECT_EQ(Pixel(5, 2), 0x0000FFu);  // anchored two columns from the right
        EXPECT_EQ(Pixel(6, 4), 0x0000FFu);
    });
    v.Run();

    // Width, height, file name and the palette name looked for appear before decoding; the type
    // edit changes only at the end.
    EXPECT_EQ(Seen(), Concat({{kTilDialog, "text 1002 7", "text 1003 5", "text 1000 knight.til",
                               "text 1005 7.spl"},
                              ProgressLines(5),
                              {"text 1004 3"}}));
    // A palette read from a file gives sub 0, while a palette inside the .til file gives sub 1.
    EXPECT_EQ(image().palette, SpritePalette());
    EXPECT_EQ(image().sub, 0);
    EXPECT_STREQ(v.dialog.commands.titleBuffer.c_str(), "knight.til");
    // The report's Size line is the whole file length in bytes, so it is computed from the same
    // builder.
    const std::string size = std::to_string(Sprite(6).Bytes().size());
    EXPECT_EQ(v.dialog.commands.fileReport.str(),
              "Til file: knight.til\nSize: " + size + " bytes\n" + Block(3, 0, 7, 5));
}

// 42.spl does not exist, so the palette edit first shows the name looked for, then the palette
// dialog opens in the .til folder, and the chosen file's name replaces the looked-for one after
// decoding.
TEST_F(OpenCommand, MissingPaletteFileAsksForOneAndUsesIt) {
    const std::string til = dir.Write("knight.til", Sprite(41).Bytes());
    const std::string other = dir.Path("other.spl");
    ASSERT_TRUE(WritePaletteFile(other, SpritePalette()));
    ClearLogFirst();
    Open({til, other});
    Then([&] {
        EXPECT_EQ(loaded(), 1);
        EXPECT_EQ(Edit(ids::kPaletteNameEdit), "other.spl");
        EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    });
    v.Run();
    EXPECT_EQ(Seen(), Concat({{kTilDialog, "text 1002 7", "text 1003 5", "text 1000 knight.til",
                               "text 1005 42.spl", kSplDialog},
                              ProgressLines(5),
                              {"text 1005 other.spl", "text 1004 3"}}));
    ASSERT_EQ(v.platform.fileDialogs.size(), 2u);
    EXPECT_EQ(v.platform.fileDialogs[1].flags, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    EXPECT_EQ(v.platform.fileDialogs[1].initialDir, dir.path());
    EXPECT_TRUE(v.platform.fileDialogs[1].open);
}

// Cancelling the palette dialog skips decoding entirely: no progress, no message box, and no
// surface. The palette keeps its earlier value and the .til file stays open.
TEST_F(OpenCommand, MissingPaletteFileAndCancelledDialogLeaveThePictureEmpty) {
    const std::string til = dir.Write("knight.til", Sprite(0).Bytes());
    const Palette before = UniformPalette({1, 2, 3});
    // Set inside the running viewer, before the Open command is handled, so the test can tell that
    // a cancel leaves the palette untouched.
    Then([&] { image().palette = before; });
    Open({til, std::nullopt});
    Then([&] {
        EXPECT_EQ(loaded(), 0);
        EXPECT_EQ(Edit(ids::kPaletteNameEdit), "1.spl");
        EXPECT_EQ(Edit(ids::kTypeEdit), "3");
        EXPECT_EQ(v.dialog.commands.display.tilSurface, nullptr);
    });
    v.Run();
    EXPECT_TRUE(v.platform.messageBoxes.empty());
    EXPECT_TRUE(v.platform.LogWith("progress").empty());
    EXPECT_EQ(image().palette, before);
    EXPECT_TRUE(image().tilFile.IsOpen());
    EXPECT_NE(v.dialog.commands.fileReport.str().find(Block(3, 0, 7, 5)), std::string::npos);
}

// A chosen palette path that does not exist gives a box with an OK button owned by the main
// window. The window handle is read inside Then because it exists only while the viewer runs.
TEST_F(OpenCommand, PickedPaletteFileThatCannotBeOpenedIsReported) {
    const std::string til = dir.Write("knight.til", Sprite(0).Bytes());
    Open({til, dir.Path("gone.spl")});
    HWND window = 0;
    Then([&] {
        window = v.Hwnd();
        EXPECT_EQ(loaded(), 0);
        EXPECT_EQ(Edit(ids::kPaletteNameEdit), "gone.spl");
    });
    v.Run();
    ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(v.platform.messageBoxes[0].caption, "PAll open Error!");
    EXPECT_EQ(v.platform.messageBoxes[0].text, "Can`t opeb SPL file!");
    EXPECT_EQ(v.platform.messageBoxes[0].owner, window);
    EXPECT_NE(window, 0);
    EXPECT_EQ(v.platform.messageBoxes[0].style, MB_OK);
}

// With the palette inside the .til file there are two progress lines and no palette name. The
// sizes, name and type all change after decoding.
TEST_F(OpenCommand, PaletteInsideDecodesAndShowsBeforeTheType) {
    Palette p = SpritePalette();
    const std::string til = dir.Write(
        "own.til",
        TilBuilder().type(3).size(3, 2).paletteInside(p).row(3, {1, 2}).row(1, {2}).Bytes());
    ClearLogFirst();
    Open({til});
    Then([&] {
        EXPECT_EQ(loaded(), 1);
        EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
        EXPECT_EQ(Pixel(2, 1), 0x0000FFu);
        EXPECT_EQ(Edit(ids::kPaletteNameEdit), "");
    });
    v.Run();
    EXPECT_EQ(Seen(), Concat({{kTilDialog},
                              ProgressLines(2),
                              {"text 1002 3", "text 1003 2", "text 1000 own.til", "text 1004 3"}}));
    EXPECT_EQ(image().sub, 1);
    EXPECT_EQ(image().palette, p);
}

// One kind of type-1 file, with the sub it should give and the expected top-left and bottom-right
// pixels of its 7 x 5 surface.
struct Type1Case {
    const char* name;
    TilBuilder file;
    int sub;
    std::uint32_t topLeft;
    std::uint32_t bottomRight;
};

// Makes gtest print the case name instead of the bytes of the builder.
void PrintTo(const Type1Case& c, std::ostream* os) { *os << c.name; }

class OpenType1 : public OpenCommand, public ::testing::WithParamInterface<Type1Case> {};

// For type 1 every edit changes after decoding, in the order type, width, height, name, unlike
// type 3, where the sizes and name come first.
TEST_P(OpenType1, EditsChangeOnlyAtTheEnd) {
    const Type1Case& c = GetParam();
    const std::string til = dir.Write("flat.til", c.file.Bytes());
    ClearLogFirst();
    Open({til});
    Then([&] {
        EXPECT_EQ(loaded(), 1);
        EXPECT_EQ(Pixel(0, 0), c.topLeft);
        EXPECT_EQ(Pixel(6, 4), c.bottomRight);
    });
    v.Run();
    EXPECT_EQ(Seen(),
              Concat({{kTilDialog},
                      ProgressLines(5),
                      {"text 1004 1", "text 1002 7", "text 1003 5", "text 1000 flat.til"}}));
    EXPECT_EQ(image().sub, c.sub);
}

// 35 is 7 x 5. Pixel 0 differs from all the others, so top-left and bottom-right test both ends of
// the data. For 16-bit data the expected values are what the viewer makes of 0xF800 and 0x001F.
std::vector<Type1Case> Type1Cases() {
    std::vector<std::uint8_t> indices(35, 2);
    indices[0] = 1;
    std::vector<std::uint16_t> colours(35, 0x001F);
    colours[0] = 0xF800;
    return {
        {"Paletted",
         TilBuilder().type(1).size(7, 5).paletteInside(SpritePalette()).indices(indices), 1,
         0xFF0000u, 0x0000FFu},
        {"PalettedFlag0x80",
         TilBuilder()
             .type(1)
             .size(7, 5)
             .paletteInside(SpritePalette())
             .flag8(0x80)
             .indices(indices),
         1, 0xFF0000u, 0x0000FFu},
        {"SixteenBit", TilBuilder().type(1).size(7, 5).pixels16(colours), 0, 0xFF0307u, 0x0703FFu},
    };
}

// Names each instance after its case, for example
// Kinds/OpenType1.EditsChangeOnlyAtTheEnd/SixteenBit.
INSTANTIATE_TEST_SUITE_P(Kinds, OpenType1, ::testing::ValuesIn(Type1Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A cancelled Open after a good one hides the picture and shows 0 in both size edits, but the
// header fields and the surface stay. The report gets the old block again.
TEST_F(OpenCommand, CancelHidesThePictureZeroesTheSizeAndRepeatsTheBlock) {
    Palette p = SpritePalette();
    const std::string til = dir.Write(
        "own.til",
        TilBuilder().type(3).size(3, 2).paletteInside(p).row(3, {1, 2}).row(1, {2}).Bytes());
    Open({til});
    Then([&] { ASSERT_EQ(loaded(), 1); });
    Open({std::nullopt});
    Then([&] {
        EXPECT_EQ(loaded(), 0);
        EXPECT_EQ(Edit(ids::kImgXEdit), "0");
        EXPECT_EQ(Edit(ids::kImgYEdit), "0");
        EXPECT_EQ(Edit(ids::kTypeEdit), "3");
        EXPECT_EQ(Edit(ids::kFileNameEdit), "own.til");
        EXPECT_NE(v.dialog.commands.display.tilSurface, nullptr);
    });
    v.Run();
    EXPECT_TRUE(image().tilFile.IsOpen());
    EXPECT_EQ(image().imgX, 3);
    const std::string report = v.dialog.commands.fileReport.str();
    EXPECT_EQ(report.substr(report.size() - 2 * Block(3, 1, 3, 2).size()),
              Block(3, 1, 3, 2) + Block(3, 1, 3, 2));
    // rfind with position 0 matches only at the start, so this checks that the report still begins
    // with the first file's line.
    EXPECT_EQ(report.rfind("Til file: own.til\n", 0), 0u);
}

// An unopenable path still becomes the shown name and the title, but the image keeps the previous
// header (3 x 2). The report ends with that old block repeated.
TEST_F(OpenCommand, FileThatCannotBeOpenedKeepsTheOldHeaderAndTakesTheNewName) {
    const std::string til = dir.Write("own.til", TilBuilder()
                                                     .type(3)
                                                     .size(3, 2)
                                                     .paletteInside(SpritePalette())
                                                     .row(3, {1})
                                                     .row(1, {2})
                                                     .Bytes());
    Open({til});
    Open({dir.Path("vanished.til")});
    Then([&] {
        EXPECT_EQ(loaded(), 0);
        EXPECT_EQ(Edit(ids::kFileNameEdit), "vanished.til");
        EXPECT_EQ(Edit(ids::kTypeEdit), "3");
        EXPECT_EQ(Edit(ids::kImgXEdit), "0");
    });
    v.Run();
    ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(v.platform.messageBoxes[0].caption, "Open file Error!");
    EXPECT_EQ(v.platform.messageBoxes[0].text, "Can`t open til file!");
    EXPECT_FALSE(image().tilFile.IsOpen());
    EXPECT_STREQ(v.dialog.commands.titleBuffer.c_str(), "vanished.til");
    EXPECT_EQ(image().imgX, 3);
    EXPECT_EQ(image().imgY, 2);
    const std::string report = v.dialog.commands.fileReport.str();
    EXPECT_EQ(report.substr(report.size() - Block(3, 1, 3, 2).size()), Block(3, 1, 3, 2));
}

// A type-2 file is reported and its sizes shown, but nothing is drawn, and sub stays at 1, the
// value left by own.til.
TEST_F(OpenCommand, OtherTypesAreReportedWithThePreviousSubAndNotDrawn) {
    Open({dir.Write("own.til", TilBuilder()
                                   .type(3)
                                   .size(3, 2)
                                   .paletteInside(SpritePalette())
                                   .row(3, {1})
                                   .row(1, {2})
                                   .Bytes())});
    const std::string odd =
        dir.Write("odd.til", TilBuilder().type(2).size(9, 4).flag8(0).flag16(0).Bytes());
    Open({odd});
    Then([&] {
        EXPECT_EQ(loaded(), 0);
        EXPECT_EQ(Edit(ids::kTypeEdit), "2");
        EXPECT_EQ(Edit(ids::kImgXEdit), "9");
        EXPECT_EQ(Edit(ids::kImgYEdit), "4");
    });
    v.Run();
    EXPECT_EQ(image().sub, 1);
    // The size is taken from a builder without the two flags, so the test relies on them not
    // changing the byte count.
    const std::string size = std::to_string(TilBuilder().type(2).size(9, 4).Bytes().size());
    EXPECT_EQ(v.dialog.commands.fileReport.str(),
              "Til file: odd.til\nSize: " + size + " bytes\n" + Block(2, 1, 9, 4));
}

// A width different from the height (11 x 2) shows which header field feeds the width edit, the
// surface width and the report's imgX.
TEST_F(OpenCommand, ReportShowsImgXFromOffsetFourAndImgYFromOffsetTwo) {
    Open({dir.Write(
        "wide.til",
        TilBuilder().type(1).size(11, 2).pixels16(std::vector<std::uint16_t>(22)).Bytes())});
    Then([&] {
        EXPECT_EQ(Edit(ids::kImgXEdit), "11");
        EXPECT_EQ(v.dialog.commands.display.tilSurface->Width(), 11);
    });
    v.Run();
    EXPECT_NE(v.dialog.commands.fileReport.str().find("imgX:11 imgY:2\n"), std::string::npos);
}

// The first dialog has no default extension or initial name. After a file is opened, the next
// dialog starts in that file's folder, which is also kept as currentFolder.
TEST_F(OpenCommand, DialogsStartInTheFolderOfTheCurrentFile) {
    const std::string til = dir.Write("knight.til", Sprite(6).Bytes());
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), SpritePalette()));
    Open({til});
    Open({std::nullopt});
    v.Run();
    ASSERT_EQ(v.platform.fileDialogs.size(), 2u);
    EXPECT_EQ(v.platform.fileDialogs[0].flags, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    EXPECT_TRUE(v.platform.fileDialogs[0].defaultExt.empty());
    EXPECT_TRUE(v.platform.fileDialogs[0].initialName.empty());
    EXPECT_EQ(v.platform.fileDialogs[1].initialDir, dir.path());
    EXPECT_EQ(v.dialog.commands.currentFolder, dir.path());
}

// The descriptor count is taken once one file is open. Three more opens must end at the same
// count, so each open releases the previous file.
TEST_F(OpenCommand, SuccessiveOpensLeaveOnlyTheLastFileOpen) {
    const std::string a = dir.Write("a.til", Sprite(6).Bytes());
    const std::string b = dir.Write("b.til", TilBuilder()
                                                 .type(1)
                                                 .size(7, 5)
                                                 .paletteInside(SpritePalette())
                                                 .indices(std::vector<std::uint8_t>(35, 1))
                                                 .Bytes());
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), SpritePalette()));
    int afterFirst = 0;
    Open({a});
    Then([&] { afterFirst = OpenDescriptors(); });
    Open({b});
    Open({a});
    Open({b});
    Then([&] {
        EXPECT_EQ(OpenDescriptors(), afterFirst);
        EXPECT_EQ(loaded(), 1);
        EXPECT_EQ(image().type, 1);
    });
    v.Run();
}

// A 16-bit file carries no palette, so the one read from 7.spl stays. A paletted file replaces it
// with its own.
TEST_F(OpenCommand, PaletteFromAFileSurvivesASixteenBitFileButNotAPalettedOne) {
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), SpritePalette()));
    Palette inside = UniformPalette({9, 9, 9});
    Open({dir.Write("knight.til", Sprite(6).Bytes())});
    Open({dir.Write("colours.til", TilBuilder().type(1).size(2, 1).pixels16({0xFFFF, 0}).Bytes())});
    Then([&] { EXPECT_EQ(image().palette, SpritePalette()); });
    Open(
        {dir.Write("indices.til",
                   TilBuilder().type(1).size(2, 1).paletteInside(inside).indices({0, 1}).Bytes())});
    Then([&] { EXPECT_EQ(image().palette, inside); });
    v.Run();
}

// Right alignment set before Open applies to the new file: row 0's three pixels start at 7 - 3 =
// 4, so its last pixel lands on column 6.
TEST_F(OpenCommand, AlignModeChosenBeforeStaysInForceForTheNextFile) {
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), SpritePalette()));
    Then([&] { image().alignMode = RowAlign::Right; });
    Open({dir.Write("knight.til", Sprite(6).Bytes())});
    Then([&] {
        EXPECT_EQ(static_cast<int>(image().alignMode), 2);
        EXPECT_EQ(image().rowPlacement[0].xStart, 4);  // three pixels end at the right edge
        EXPECT_EQ(Pixel(6, 0), 0xFF0000u);
    });
    v.Run();
}

// The header is shown as read, and the surface refusal is reported in a box owned by the main
// window.
TEST_F(OpenCommand, HostileSizeIsRefusedWithTheSurfaceMessage) {
    const std::string til =
        dir.Write("huge.til", TilBuilder().type(1).size(65535, 65535).pixels16({1, 2, 3}).Bytes());
    Open({til});
    HWND window = 0;
    Then([&] {
        window = v.Hwnd();
        EXPECT_EQ(loaded(), 0);
        EXPECT_EQ(Edit(ids::kImgXEdit), "65535");
    });
    v.Run();
    ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(v.platform.messageBoxes[0].caption, "Open file Error!!!");
    EXPECT_EQ(v.platform.messageBoxes[0].text, "Can`t creating til surface!");
    EXPECT_EQ(v.platform.messageBoxes[0].owner, window);
    EXPECT_NE(window, 0);
}

// The report holds 299 characters. When a block does not fit, older text goes from the front, a
// whole line at a time, and the newest block stays whole.
TEST_F(OpenCommand, FullReportDropsOlderTextAndKeepsTheNewestBlock) {
    // "Til file: " plus a 244-character name and its newline take 255 characters. That leaves too
    // little room in 299 for the rest, so the first line is dropped and the report starts at
    // "Size: ".
    const std::string longName = std::string(240, 'k') + ".til";
    const std::string til = dir.Write(longName, Sprite(6).Bytes());
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), SpritePalette()));
    Open({til});
    Then([&] {
        const std::string report = v.dialog.commands.fileReport.str();
        EXPECT_LE(report.size(), 299u);
        EXPECT_EQ(report.rfind("Size: ", 0), 0u);
        EXPECT_EQ(report.substr(report.size() - Block(3, 0, 7, 5).size()), Block(3, 0, 7, 5));
        EXPECT_STREQ(v.dialog.commands.titleBuffer.c_str(), longName.c_str());
    });
    // Each cancel appends the same block again, filling the report so that older text must go.
    for (int i = 0; i < 4; ++i) Open({std::nullopt});
    v.Run();
    // Everything written, of which the report keeps the end from the start of a line on.
    const std::string size = std::to_string(Sprite(6).Bytes().size());
    std::string written = "Til file: " + longName + "\nSize: " + size + " bytes\n";
    for (int i = 0; i < 5; ++i) written += Block(3, 0, 7, 5);
    const std::string report = v.dialog.commands.fileReport.str();
    ASSERT_LE(report.size(), 299u);
    ASSERT_GE(report.size(), 2 * Block(3, 0, 7, 5).size());
    // The report is exactly the tail of everything written.
    EXPECT_EQ(written.substr(written.size() - report.size()), report);
    // The character just before the kept tail is a newline, so text is dropped only as whole
    // lines.
    EXPECT_EQ(written[written.size() - report.size() - 1], '\n');
}

}  // namespace

namespace {

// A dialog may hand back a name longer than any the title buffer holds: it is cut to 255
// characters there, and the edit shows it whole.
TEST_F(OpenCommand, NameLongerThanTheTitleBufferIsCutThere) {
    // 300 characters plus ".til" make a 304-character name. No such file exists, so the open also
    // fails with its box, and the report still stays within 299.
    const std::string name = std::string(300, 'n') + ".til";
    Open({dir.path() + "/" + name});
    Then([&] { EXPECT_EQ(Edit(ids::kFileNameEdit), name); });
    v.Run();
    EXPECT_EQ(v.dialog.commands.titleBuffer.str(), name.substr(0, 255));
    ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(v.platform.messageBoxes[0].text, "Can`t open til file!");
    EXPECT_LE(v.dialog.commands.fileReport.size(), 299u);
}

}  // namespace

namespace {

// Something beside the .til file that has the numbered palette file's name but is no regular
// file: a folder, or a pipe that no program writes to (opening it must not wait for one).
enum class NotAFile { Folder, Pipe };

// A named case for the parameterised tests below.
struct NotAFileCase {
    const char* name;
    NotAFile kind;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

// An ASSERT here returns only from this helper on failure. The calling test goes on, and its own
// checks then fail.
void MakeNotAFile(NotAFile kind, const std::string& path) {
    if (kind == NotAFile::Folder) {
        ASSERT_TRUE(std::filesystem::create_directory(path));
    } else {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
}

// Runs every test of this fixture once for a folder and once for a pipe.
class OpenBesideNotAFile : public OpenCommand,
                           public ::testing::WithParamInterface<NotAFileCase> {};

// What the user sees when knight.til (palette file 42.spl) is opened and other.spl is chosen in
// the palette dialog, with `beside` made as 42.spl first when given; then the picture's state.
std::vector<std::string> SeenWhenAskedForAPalette(std::optional<NotAFile> beside) {
    // Builds its own viewer and folder, so two calls in one test do not share files or logs.
    // Adding the loaded count and the first pixel to the log lets one vector comparison cover
    // both.
    ViewerHarness viewer;
    TempDir folder;
    const std::string til = folder.Write("knight.til", Sprite(41).Bytes());
    if (beside) MakeNotAFile(*beside, folder.Path("42.spl"));
    const std::string other = folder.Path("other.spl");
    EXPECT_TRUE(WritePaletteFile(other, SpritePalette()));
    viewer.platform.QueueFileDialogAnswer(til);
    viewer.platform.QueueFileDialogAnswer(other);
    viewer.platform.PostCommand(ids::kFileOpen);
    std::vector<std::string> state;
    viewer.platform.Post([&] {
        state.push_back("loaded " + std::to_string(viewer.dialog.commands.display.loaded));
        // Needs a surface, which the baseline call's checks show exists when the chosen palette is
        // used.
        state.push_back("pixel " +
                        std::to_string(viewer.dialog.commands.display.tilSurface->Row(0)[0]));
    });
    viewer.Run();
    std::vector<std::string> seen = viewer.Seen();
    seen.insert(seen.end(), state.begin(), state.end());
    return seen;
}

// Such a palette "file" is one that cannot be opened: Open asks for another exactly as for a
// missing one, and the chosen one is used.
TEST_P(OpenBesideNotAFile, AsksForAPaletteFileAsWhenItIsMissing) {
    // The baseline, with nothing at 42.spl, must load and show red at pixel 0, so the comparison
    // below cannot pass with two equally failed runs.
    const std::vector<std::string> missing = SeenWhenAskedForAPalette(std::nullopt);
    ASSERT_GE(missing.size(), 2u);
    EXPECT_EQ(missing[missing.size() - 2], "loaded 1");
    EXPECT_EQ(missing.back(), "pixel " + std::to_string(0xFF0000u));
    EXPECT_EQ(SeenWhenAskedForAPalette(GetParam().kind), missing);
}

// Chosen in the dialog, or with "Set pall...", it is reported as a palette file that cannot be
// opened.
TEST_P(OpenBesideNotAFile, ChosenItIsAPaletteFileThatCannotBeOpened) {
    // Chosen in the palette dialog, a non-regular file fails to open. Chosen again through Set
    // pall, it fails the same way, giving two identical boxes.
    const std::string til = dir.Write("knight.til", Sprite(41).Bytes());
    const std::string chosen = dir.Path("chosen.spl");
    MakeNotAFile(GetParam().kind, chosen);
    Open({til, chosen});
    Then([&] { EXPECT_EQ(loaded(), 0); });
    // Queued from inside the running viewer, after Open has used its two answers, for the dialog
    // of Set pall.
    v.platform.Post([&] { v.platform.QueueFileDialogAnswer(chosen); });
    v.platform.PostCommand(ids::kSetPall);
    Then([&] {
        EXPECT_EQ(loaded(), 0);
        EXPECT_EQ(Edit(ids::kPaletteNameEdit), "chosen.spl");
    });
    v.Run();
    ASSERT_EQ(v.platform.messageBoxes.size(), 2u);
    for (const auto& box : v.platform.messageBoxes) {
        EXPECT_EQ(box.caption, "PAll open Error!");
        EXPECT_EQ(box.text, "Can`t opeb SPL file!");
    }
}

// A pipe given as the .til file itself is refused at once, as a file that cannot be opened.
TEST_F(OpenCommand, PipeAsTheTilFileIsRefusedWithoutWaiting) {
    // The test can only finish if opening the pipe does not block waiting for a writer.
    const std::string pipe = dir.Path("pipe.til");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    Open({pipe});
    v.Run();
    ASSERT_EQ(v.platform.messageBoxes.size(), 1u);
    EXPECT_EQ(v.platform.messageBoxes[0].text, "Can`t open til file!");
    EXPECT_FALSE(image().tilFile.IsOpen());
}

// The case names become the instance names through the generator below.
const NotAFileCase kNotAFile[] = {{"Folder", NotAFile::Folder}, {"Pipe", NotAFile::Pipe}};
INSTANTIATE_TEST_SUITE_P(Kinds, OpenBesideNotAFile, ::testing::ValuesIn(kNotAFile),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
