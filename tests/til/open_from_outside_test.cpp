// A file that reaches "Open..." from outside its dialog (named at start-up, or dropped on the
// window) goes through exactly what the dialog's choice goes through: the same lines on the
// screen, the same report, the same picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/til_builder.h"
#include "support/viewer_fixture.h"

using namespace win;

namespace {

// One route's result, in comparable form. Route::Dialog's outcome is the reference the other two
// must match field by field.
struct Outcome {
    std::vector<std::string> seen;  // dialogs, message boxes, edit texts, progress
    std::string report;
    int loaded = 0;
    std::uint32_t pixel = 0;  // the picture's pixel (0, 0), or 0 without a picture
};

enum class Route { Dialog, StartFile, Drop };

// Opens `path` by one route on a fresh viewer; `paletteAnswer` answers a palette dialog.
Outcome OpenBy(Route route, const std::string& path, std::optional<std::string> paletteAnswer) {
    // A fresh harness per call keeps one route's log lines and loaded state out of the next.
    ViewerHarness v;
    switch (route) {
        case Route::Dialog:
            // The answer is queued before the command, so the open dialog finds it waiting.
            v.platform.QueueFileDialogAnswer(path);
            v.platform.PostCommand(ids::kFileOpen);
            break;
        case Route::StartFile:
            // This is set before Run(), so the dialog has the path as it starts rather than
            // through a posted event.
            v.dialog.startFile = path;
            break;
        case Route::Drop:
            // The drop carries a second path that does not exist. Since the outcome must equal the
            // dialog's single open, that second path may leave no trace.
            v.platform.PostDrop({path, "/nowhere/else.til"});
            break;
    }
    // The palette answer is queued for every route, after the open. An empty optional is the
    // answer the "palette dialog cancelled" case relies on.
    v.platform.QueueFileDialogAnswer(std::move(paletteAnswer));
    Outcome out;
    // Posted after the open events, this runs once they are handled. It captures by reference,
    // which holds because Run() returns before out does.
    v.platform.Post([&] {
        out.loaded = v.dialog.commands.display.loaded;
        if (out.loaded == 1 && v.dialog.commands.display.tilSurface != nullptr) {
            out.pixel = v.dialog.commands.display.tilSurface->Row(0)[0];
        }
        // What follows the window's start (its last step sets the small icon).
        bool started = false;
        for (const std::string& line : v.platform.log) {
            // Everything logged before this line belongs to the window starting up, so collection
            // begins at it.
            if (line == "seticon 0 128") started = true;
            if (!started) continue;
            for (const char* p : {"filedialog ", "msgbox ", "text ", "progress "}) {
                if (line.rfind(p, 0) == 0) out.seen.push_back(line);
            }
        }
        out.report = v.dialog.commands.fileReport.str();
    });
    // Run() adds Escape, so the dialog ends before out is returned.
    v.Run();
    return out;
}

TEST(OpenFromOutside, StartFileAndDropDoWhatTheDialogsChoiceDoes) {
    TempDir dir;
    Palette palette = UniformPalette({20, 20, 20});
    SetEntry(palette, 1, {255, 0, 0});
    ASSERT_TRUE(WritePaletteFile(dir.Path("7.spl"), palette));
    ASSERT_TRUE(WritePaletteFile(dir.Path("other.spl"), palette));
    // A 4 x 2 sprite naming a palette number: row 0 holds two pixels placed 4 columns left of the
    // right edge, and row 1 is empty. Number 6 matches the 7.spl written above, after the N + 1
    // naming. Number 40 has no such file, so the viewer must ask for one.
    const auto sprite = [](std::int32_t number) {
        return TilBuilder()
            .type(3)
            .size(4, 2)
            .paletteNumber(number)
            .row(4, {1, 1})
            .row(0, {})
            .Bytes();
    };
    struct Case {
        const char* what;
        std::string path;
        std::optional<std::string> paletteAnswer;
    };
    const std::vector<Case> cases = {
        {"palette file beside it", dir.Write("found.til", sprite(6)), std::nullopt},
        {"palette asked for", dir.Write("asked.til", sprite(40)), dir.Path("other.spl")},
        {"palette dialog cancelled", dir.Write("cancelled.til", sprite(40)), std::nullopt},
        {"flat 16-bit picture",
         dir.Write("flat.til",
                   TilBuilder().type(1).size(3, 2).pixels16({1, 2, 3, 4, 5, 6}).Bytes()),
         std::nullopt},
        {"file that is not there", dir.Path("gone.til"), std::nullopt},
        {"type without a decoder", dir.Write("odd.til", TilBuilder().type(2).size(3, 2).Bytes()),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome dialog = OpenBy(Route::Dialog, c.path, c.paletteAnswer);
        // Only the dialog route begins with its own file dialog. That first line is checked and
        // dropped so the rest can be compared as is.
        ASSERT_FALSE(dialog.seen.empty());
        // The dialog's own line is the only difference.
        EXPECT_EQ(dialog.seen.front().rfind("filedialog open Quorvex til files", 0), 0u);
        dialog.seen.erase(dialog.seen.begin());
        for (Route route : {Route::StartFile, Route::Drop}) {
            const Outcome other = OpenBy(route, c.path, c.paletteAnswer);
            EXPECT_EQ(other.seen, dialog.seen);
            EXPECT_EQ(other.report, dialog.report);
            EXPECT_EQ(other.loaded, dialog.loaded);
            EXPECT_EQ(other.pixel, dialog.pixel);
        }
    }
}

TEST(OpenFromOutside, RelativeStartFileIsFoundFromTheWorkingFolderAndItsFolderIsKept) {
    TempDir dir;
    dir.Write("rel.til", TilBuilder().type(1).size(2, 1).pixels16({0xF800, 0x001F}).Bytes());
    const auto before = std::filesystem::current_path();
    // The working folder changes before the harness exists and is put back before the last check,
    // so the relative name resolves against dir.
    std::filesystem::current_path(dir.path());
    ViewerHarness v;
    v.dialog.startFile = "rel.til";
    v.platform.Post([&] {
        EXPECT_EQ(v.dialog.commands.display.loaded, 1);
        EXPECT_EQ(v.EditText(ids::kFileNameEdit), "rel.til");
    });
    v.Run();
    std::filesystem::current_path(before);
    // currentFolder must hold the absolute folder, not the relative name it was reached by.
    EXPECT_EQ(std::filesystem::path(v.dialog.commands.currentFolder),
              std::filesystem::absolute(dir.path()));
}

TEST(OpenFromOutside, AFolderIsAFileThatCannotBeOpened) {
    TempDir dir;
    // A folder carrying a .til name makes the open fail on something that does exist.
    std::filesystem::create_directory(dir.Path("sub.til"));
    for (Route route : {Route::StartFile, Route::Drop}) {
        const Outcome out = OpenBy(route, dir.Path("sub.til"), std::nullopt);
        // As for a file that is not there: the message, then the fields.
        EXPECT_EQ(out.seen,
                  (std::vector<std::string>{"msgbox Open file Error!|Can`t open til file!",
                                            "text 1000 sub.til"}));
        EXPECT_EQ(out.loaded, 0);
    }
}

TEST(OpenFromOutside, WithoutStartFileNothingIsOpenedAndNothingPosted) {
    ViewerHarness v;
    v.platform.Post([&] {
        EXPECT_EQ(v.dialog.commands.display.loaded, 0);
        EXPECT_EQ(v.EditText(ids::kFileNameEdit), "");
    });
    v.Run();
    // These are checked after Run(), over the whole log: no file name text and no message box
    // appear at any point.
    EXPECT_TRUE(v.platform.LogWith("text 1000").empty());
    EXPECT_TRUE(v.platform.LogWith("msgbox").empty());
}

}  // namespace
