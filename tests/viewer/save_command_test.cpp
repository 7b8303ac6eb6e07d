/*
 * Tests the viewer's Save command end to end. SaveHarness posts setup onto the platform queue so
 * the viewer holds a filled picture of the given type and sub. Each test then queues file-dialog
 * answers and commands, runs the loop, and compares the platform's logged dialog, progress and
 * message-box lines, the dialog requests, the title buffer and the folder's files. DeriveSaveName
 * is checked alone on a fixed buffer. FileSizeLimit forces a real failed write, to show that an
 * existing file survives it.
 */
#include "viewer/save_command.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "export/export_fixtures.h"
#include "output/atomic_file.h"
#include "support/viewer_fixture.h"

using namespace export_test;
using namespace win;

namespace {

// Lowers the process's file-size limit for a while; a write past it fails (EFBIG) instead of
// ending the process.
class FileSizeLimit {
  public:
    // The limit in force at construction is kept, so Lift and the destructor restore it.
    FileSizeLimit() { getrlimit(RLIMIT_FSIZE, &saved_); }
    ~FileSizeLimit() { Lift(); }
    void Set(rlim_t bytes) {
        // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the
        // process. The old handler is kept for Lift.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        ASSERT_TRUE(set_);
    }
    void Lift() {
        // Lift may run several times (inside the loop, after Run, and in the destructor). set_
        // makes each call after the first do nothing.
        if (!set_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
        set_ = false;
    }

  private:
    rlimit saved_{};
    bool set_ = false;
    void (*previousHandler_)(int) = SIG_DFL;
};

// The logged form of the save dialog with its filter string. Tests append " name=" and the offered
// name.
const std::string kSaveDialog = "filedialog save TGA (*.TGA)|*.TGA|All files(*.*)|*.*||";

// A viewer with a picture in place and shown, as Open leaves it; each test adds its events and
// runs.
struct SaveHarness : ViewerHarness {
    TempDir folder;
    // The setup is posted rather than run here, so it runs on the viewer's loop before every event
    // a test posts later. ClearLog comes last, so the log holds only the test's own events.
    explicit SaveHarness(const std::string& title, int type = 1, int sub = 1) {
        platform.Post([this, title, type, sub] {
            FillImage(dialog.commands.tilImage, type, sub, Letters7x5());
            dialog.commands.display.loaded = 1;
            dialog.commands.titleBuffer.Set(title);
            dialog.commands.currentFolder = folder.path();
            dialog.commands.display.messages = &platform;
            platform.ClearLog();
        });
    }
    // Keeps, in log order, the lines that start with any of the prefixes. The break keeps a line
    // matching two prefixes from being added twice.
    std::vector<std::string> Lines(const std::vector<std::string>& prefixes) const {
        std::vector<std::string> out;
        for (const std::string& line : platform.log) {
            for (const std::string& p : prefixes) {
                if (line.rfind(p, 0) == 0) {
                    out.push_back(line);
                    break;
                }
            }
        }
        return out;
    }
    // Returns -1 when there is no progress bar, which is distinct from a bar at position 0.
    int ProgressPos() {
        const auto* c = platform.Control(dialog.m_hWnd, ids::kProgressBar);
        return c != nullptr ? c->progressPos : -1;
    }
};

TEST(SaveName, DerivedInPlace) {
    // A title of three characters or more has its last three replaced by "tga" ("abcd" becomes
    // "atga"). A shorter one gets ".tga" appended, and upper case is not kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"knight.til", "knight.tga"},
        {"knight.tga", "knight.tga"},
        {"abcd", "atga"},
        {"abc", "tga"},
        {"ab", "ab.tga"},
        {"a", "a.tga"},
        {"", "tga"},
        {"KNIGHT.TIL", "KNIGHT.tga"},
    };
    for (const auto& [title, expected] : cases) {
        FixedText<256> text;
        text.Set(title);
        DeriveSaveName(text);
        EXPECT_EQ(text.str(), expected) << title;
    }
    // 251 characters plus ".til" makes 255, which fills the 256-byte buffer. The derived name must
    // come back whole, not cut.
    FixedText<256> longest;
    longest.Set(std::string(251, 'x') + ".til");
    DeriveSaveName(longest);
    EXPECT_EQ(longest.str(), std::string(251, 'x') + ".tga");
}

TEST(SaveCommand, OffersTheDerivedNameWritesTheFileAndOffersItAgain) {
    SaveHarness v("knight.til");
    std::string path = v.folder.Path("knight.tga");
    v.platform.QueueFileDialogAnswer(path);
    v.platform.QueueFileDialogAnswer(path);
    v.platform.PostCommand(ids::kFileSave);
    // Checked between the two saves: the first leaves the bar at 5.
    v.platform.Post([&] { EXPECT_EQ(v.ProgressPos(), 5); });
    v.platform.PostCommand(ids::kFileSave);
    v.Run();

    // One save logs its dialog, then the five progress lines.
    std::vector<std::string> once = Concat({{kSaveDialog + " name=knight.tga"}, ProgressLines(5)});
    EXPECT_EQ(v.Lines({"filedialog", "progress", "msgbox"}), Concat({once, once}));
    ASSERT_EQ(v.platform.fileDialogs.size(), 2u);
    for (const FileDialogRequest& r : v.platform.fileDialogs) {
        EXPECT_FALSE(r.open);
        EXPECT_EQ(r.defaultExt, "");
        EXPECT_EQ(r.initialName, "knight.tga");
        EXPECT_EQ(r.flags, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
        EXPECT_EQ(r.initialDir, v.folder.path());
    }
    EXPECT_EQ(v.dialog.commands.titleBuffer.str(), "knight.tga");
    Bytes file = ReadFileBytes(path);
    // An 18-byte header, then 7 x 5 pixels at 3 bytes each. Per the checks below, each pixel is
    // stored blue, green, red, so red reads 00 00 FF.
    ASSERT_EQ(file.size(), 18u + 7 * 5 * 3);
    // Top-left red, then blue; bottom-right green.
    EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 24),
              (Bytes{0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(Bytes(file.end() - 3, file.end()), (Bytes{0x00, 0xFF, 0x00}));
    // Only the chosen file exists, with nothing left beside it.
    EXPECT_EQ(v.folder.Entries(), std::set<std::string>{"knight.tga"});
}

TEST(SaveCommand, TitleWithoutExtension) {
    SaveHarness v("abcd");
    v.platform.QueueFileDialogAnswer(v.folder.Path("typed"));
    v.platform.PostCommand(ids::kFileSave);
    v.Run();
    ASSERT_EQ(v.platform.fileDialogs.size(), 1u);
    EXPECT_EQ(v.platform.fileDialogs[0].initialName, "atga");
    // A name typed without an extension is used as it is.
    EXPECT_EQ(v.folder.Entries(), std::set<std::string>{"typed"});
}

TEST(SaveCommand, NothingLoadedDoesNothing) {
    SaveHarness v("knight.til");
    // This is posted after the harness setup, so the command runs with nothing loaded.
    v.platform.Post([&] { v.dialog.commands.display.loaded = 0; });
    v.platform.QueueFileDialogAnswer(v.folder.Path("knight.tga"));
    v.platform.PostCommand(ids::kFileSave);
    v.Run();
    EXPECT_TRUE(v.platform.fileDialogs.empty());
    EXPECT_TRUE(v.Lines({"filedialog", "progress", "msgbox"}).empty());
    EXPECT_EQ(v.dialog.commands.titleBuffer.str(), "knight.til");
    EXPECT_TRUE(v.folder.Entries().empty());
}

// The name is derived into the title before the dialog is shown, so cancelling does not undo it.
TEST(SaveCommand, CancelledDialogWritesNothingButKeepsTheDerivedName) {
    SaveHarness v("knight.til");
    v.platform.QueueFileDialogAnswer(std::nullopt);
    v.platform.PostCommand(ids::kFileSave);
    v.Run();
    EXPECT_EQ(v.Lines({"filedialog", "progress", "msgbox"}),
              std::vector<std::string>{kSaveDialog + " name=knight.tga"});
    EXPECT_EQ(v.dialog.commands.titleBuffer.str(), "knight.tga");
    EXPECT_TRUE(v.folder.Entries().empty());
}

TEST(SaveCommand, FileThatCannotBeCreatedShowsBothMessagesInOrder) {
    SaveHarness v("knight.til");
    // The subfolder does not exist, so the file cannot be created.
    v.platform.QueueFileDialogAnswer(v.folder.Path("gone/knight.tga"));
    HWND window = 0;
    // The window is read on the loop, where the viewer exists.
    v.platform.Post([&] { window = v.Hwnd(); });
    v.platform.PostCommand(ids::kFileSave);
    v.Run();
    EXPECT_EQ(v.Lines({"filedialog", "progress", "msgbox"}),
              (std::vector<std::string>{kSaveDialog + " name=knight.tga",
                                        "msgbox Error Write TGA File!|Can`t create output file !!!",
                                        "msgbox Write File Error!!!|Write file FAILED!!!"}));
    ASSERT_NE(window, 0);
    ASSERT_EQ(v.platform.messageBoxes.size(), 2u);
    for (const auto& box : v.platform.messageBoxes) {
        EXPECT_EQ(box.owner, window);
        EXPECT_EQ(box.style, MB_OK);
    }
    EXPECT_TRUE(v.folder.Entries().empty());
}

// Type 2 is not written. The range and position 0 are logged, then the failure, and neither
// fresh.tga nor the existing file is touched.
TEST(SaveCommand, UnsupportedKindLeavesNoFileAndTheBarAtZero) {
    SaveHarness v("knight.til");
    std::string old = v.folder.Path("knight.tga");
    WriteFileBytes(old, {'o', 'l', 'd'});
    v.platform.Post([&] { v.dialog.commands.tilImage.type = 2; });
    v.platform.QueueFileDialogAnswer(v.folder.Path("fresh.tga"));
    v.platform.QueueFileDialogAnswer(old);
    v.platform.PostCommand(ids::kFileSave);
    v.platform.PostCommand(ids::kFileSave);
    v.platform.Post([&] { EXPECT_EQ(v.ProgressPos(), 0); });
    v.Run();
    std::vector<std::string> once = {kSaveDialog + " name=knight.tga", "progress range 0 5",
                                     "progress pos 0",
                                     "msgbox Write File Error!!!|Write file FAILED!!!"};
    EXPECT_EQ(v.Lines({"filedialog", "progress", "msgbox"}), Concat({once, once}));
    EXPECT_EQ(ReadFileBytes(old), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(v.folder.Entries(), std::set<std::string>{"knight.tga"});
}

TEST(SaveCommand, FailedWriteIsReportedAndTheOldFileKept) {
    SaveHarness v("knight.til", 3, 0);
    std::string old = v.folder.Path("knight.tga");
    WriteFileBytes(old, {'o', 'l', 'd'});
    v.platform.QueueFileDialogAnswer(old);
    // A real failed write: the file-size limit lets no file grow past 16 bytes while the command
    // runs, and the 18-byte TGA header is refused.
    FileSizeLimit limit;
    // The limit is set just before the command and lifted just after, so the harness setup writes
    // freely.
    v.platform.Post([&] { limit.Set(16); });
    v.platform.PostCommand(ids::kFileSave);
    v.platform.Post([&] { limit.Lift(); });
    v.Run();
    // Lifted again in case the loop ended before the posted lift ran.
    limit.Lift();
    // The progress lines all appear before the failure message.
    EXPECT_EQ(v.Lines({"filedialog", "progress", "msgbox"}),
              Concat({{kSaveDialog + " name=knight.tga"},
                      ProgressLines(5),
                      {"msgbox Write File Error!!!|Write file FAILED!!!"}}));
    EXPECT_EQ(ReadFileBytes(old), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(v.folder.Entries(), std::set<std::string>{"knight.tga"});
}

}  // namespace
