// tilconv on whole trees of files: folders searched with -r, the one flush of --sync, and a run
// stopped by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "cli/folder_walk.h"
#include "cli/interruption.h"
#include "cli/progress_line.h"
#include "cli/run.h"
#include "cli_harness.h"
#include "output/atomic_file.h"

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// A 7 x 5 type-1 picture with its palette inside. Every file a tree holds has these bytes, so
// every output must equal LettersTga().
TilBuilder Letters() {
    return TilBuilder().type(1).size(7, 5).indices(LetterIndices()).paletteInside(LetterPalette());
}

// A tree of folders made from a list: "a/b.til" is a file (the letters picture), "a/" a folder,
// "a/up -> .." a link.
void MakeTree(const std::string& root, const std::vector<std::string>& layout) {
    // An item holding " -> " becomes a link: the left side is its path below root, and the right
    // side is its target as written. For example, "a/up -> .." links root/a/up to "..". A trailing
    // "/" makes a folder, and anything else is a file.
    const Bytes til = Letters().Bytes();
    for (const std::string& item : layout) {
        const std::size_t arrow = item.find(" -> ");
        if (arrow != std::string::npos) {
            const fs::path link = fs::path(root) / item.substr(0, arrow);
            fs::create_directories(link.parent_path());
            fs::create_directory_symlink(item.substr(arrow + 4), link);
        } else if (item.back() == '/') {
            fs::create_directories(fs::path(root) / item);
        } else {
            const fs::path file = fs::path(root) / item;
            fs::create_directories(file.parent_path());
            FILE* out = std::fopen(file.c_str(), "wb");
            // ASSERT_NE in a void helper returns only from MakeTree; the calling test goes on.
            ASSERT_NE(out, nullptr);
            std::fwrite(til.data(), 1, til.size(), out);
            std::fclose(out);
        }
    }
}

// Every file below `root` (links not followed), by its path relative to `root`.
std::set<std::string> FilesBelow(const std::string& root) {
    std::set<std::string> files;
    std::error_code error;
    // The error_code overloads keep an unreadable folder from throwing. Links are listed as
    // entries, and only real folders are left out.
    for (auto it = fs::recursive_directory_iterator(root, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_symlink() || !it->is_directory()) {
            files.insert(fs::relative(it->path(), root).string());
        }
    }
    return files;
}

// The TGA file of the letters picture, as tilconv writes it for one file.
Bytes LettersTga() {
    // Converts a single file in a folder of its own, so the comparisons below have a reference
    // that does not depend on any tree.
    TempDir dir;
    const std::string til = dir.Write("k.til", Letters().Bytes());
    EXPECT_EQ(RunTilconv({"-q", til}).status, 0);
    return ReadFileBytes(dir.Path("k.tga"));
}

TEST(FolderWalk, FindsTilFilesAtAnyDepthOnceEach) {
    struct Case {
        std::string what;
        std::vector<std::string> layout;
        std::string failing;  // a folder the reader cannot read ("" for none)
        std::vector<std::pair<std::string, std::string>> found;  // path below top, folder
        std::vector<std::string> failures;
    };
    const std::vector<Case> cases = {
        {"nested folders, names in any case",
         {"x.til", "A/y.TIL", "A/b/z.Til", "A/b/notes.txt", "A/b/w.tilx", "A/b/til", "e/"},
         "",
         {{"x.til", ""}, {"A/y.TIL", "A"}, {"A/b/z.Til", "A/b"}},
         {}},
        {"a link back up the tree ends",
         {"a/k.til", "a/up -> ..", "a/self -> ."},
         "",
         {{"a/k.til", "a"}},
         {}},
        {"a folder reached through two names is searched once",
         {"real/r.til", "alias -> real"},
         "",
         {{"alias/r.til", "alias"}},
         {}},
        {"an unreadable folder fails alone",
         {"locked/l.til", "ok/o.til", "z.til"},
         "locked",
         {{"z.til", ""}, {"ok/o.til", "ok"}},
         {"locked"}},
        {"a folder named like a picture is searched, not converted",
         {"f.til/in.til"},
         "",
         {{"f.til/in.til", "f.til"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        MakeTree(dir.path(), c.layout);
        // The failure is injected through the folder-reading callback rather than through
        // permissions. An empty `failing` matches no folder, so every folder is read normally.
        const std::string failing = c.failing.empty() ? "" : dir.Path(c.failing);
        const FolderTree tree = FindTilFiles(dir.path(), [&](const std::string& folder) {
            if (folder == failing) return FolderContents{EACCES, 0, 0, {}};
            return ReadFolder(folder);
        });
        std::vector<std::pair<std::string, std::string>> found;
        // Found files are compared as an ordered list. The fourth case fixes the order: a folder's
        // own files come before those of its subfolders.
        for (const FoundFile& f : tree.files) {
            found.emplace_back(fs::path(f.path).lexically_relative(dir.path()).string(),
                               f.relative);
        }
        EXPECT_EQ(found, c.found);
        std::vector<std::string> failures;
        for (const FolderFailure& f : tree.failures) {
            failures.push_back(fs::path(f.folder).lexically_relative(dir.path()).string());
            // Every failure reports the injected error's text.
            EXPECT_EQ(f.reason, std::strerror(EACCES));
        }
        EXPECT_EQ(failures, c.failures);
    }
}

TEST(Tilconv, RecursiveRunsMirrorTheTreeAndKeepTheClashRule) {
    struct Case {
        std::string what;
        std::vector<std::string> layout;
        std::vector<std::string> args;  // run in the folder of the layout
        int status;
        std::set<std::string> outputs;  // new .tga files below the folder
        std::string err;
    };
    const std::vector<Case> cases = {
        {"-o makes the tree below the folder again",
         {"in/x.til", "in/A/y.TIL", "in/A/b/z.Til", "in/A/b/readme.txt"},
         {"-q", "-r", "-o", "out", "in"},
         0,
         {"out/x.tga", "out/A/y.tga", "out/A/b/z.tga"},
         ""},
        {"without -o each output lies beside its input",
         {"in/x.til", "in/A/y.TIL"},
         {"-q", "-r", "in"},
         0,
         {"in/x.tga", "in/A/y.tga"},
         ""},
        {"a loop of links is searched once",
         {"in/x.til", "in/A/y.til", "in/A/up -> .."},
         {"-q", "-r", "-o", "out", "in"},
         0,
         {"out/x.tga", "out/A/y.tga"},
         ""},
        {"two names for one output: the first converts",
         {"in/a.TIL", "in/a.til"},
         {"-q", "-r", "in"},
         1,
         {"in/a.tga"},
         "tilconv: in/a.til: its output in/a.tga is already the output of in/a.TIL\n"},
        {"two folders mirrored onto one output folder",
         {"d1/k.til", "d2/k.til", "d2/m.til"},
         {"-q", "-r", "-o", "out", "d1", "d2"},
         1,
         {"out/k.tga", "out/m.tga"},
         "tilconv: d2/k.til: its output out/k.tga is already the output of d1/k.til\n"},
        {"files and folders mixed",
         {"d/k.til", "top.til"},
         {"-q", "-r", "top.til", "d"},
         0,
         {"top.tga", "d/k.tga"},
         ""},
        {"a folder without -r fails and says what -r does",
         {"d/k.til", "top.til"},
         {"-q", "d", "top.til"},
         1,
         {"top.tga"},
         "tilconv: d: is a folder (-r converts the .til files in it)\n"},
    };
    const Bytes expected = LettersTga();
    ASSERT_FALSE(expected.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        MakeTree(dir.path(), c.layout);
        // Files present before the run are skipped, so only new outputs are counted, and each of
        // them must be byte-for-byte the reference TGA.
        const std::set<std::string> before = FilesBelow(dir.path());
        const RunResult run = RunTilconvIn(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        std::set<std::string> outputs;
        for (const std::string& file : FilesBelow(dir.path())) {
            if (before.count(file) != 0) continue;
            outputs.insert(file);
            EXPECT_EQ(ReadFileBytes(dir.Path(file)), expected) << file;
        }
        EXPECT_EQ(outputs, c.outputs);
    }
}

// tilconv run in this process, its standard output and error caught in temporary files.
struct InProcessRun {
    int status = -1;
    std::string err;
};

std::string ReadBack(FILE* file) {
    std::string text;
    // The run has written to the temporary file, so it is rewound before being read back.
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    return text;
}

InProcessRun RunInProcess(const std::vector<std::string>& args, const RunSeams& seams = {}) {
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    InProcessRun run;
    // The global ::RunTilconv runs the converter in this process with the given seams, unlike the
    // harness's RunTilconv, which starts the program.
    run.status = ::RunTilconv(args, out, err, false, seams);
    run.err = ReadBack(err);
    std::fclose(out);
    std::fclose(err);
    return run;
}

TEST(Tilconv, UnreadableFolderIsNamedAndTheRestConverts) {
    TempDir dir;
    MakeTree(dir.path(), {"in/a.til", "in/locked/b.til", "in/z/c.til"});
    const std::string locked = dir.Path("in/locked");
    RunSeams seams;
    // This seam replaces folder reading for the whole run; only the locked folder fails.
    seams.readFolder = [&](const std::string& folder) {
        if (folder == locked) return FolderContents{EACCES, 0, 0, {}};
        return ReadFolder(folder);
    };
    const InProcessRun run =
        RunInProcess({"-q", "-r", "-o", dir.Path("out"), dir.Path("in")}, seams);
    // One unreadable folder gives kExitSomeFailed, yet the files in the other folders are still
    // converted.
    EXPECT_EQ(run.status, kExitSomeFailed);
    EXPECT_EQ(run.err,
              "tilconv: " + locked + ": cannot read the folder: " + std::strerror(EACCES) + "\n");
    EXPECT_EQ(FilesBelow(dir.Path("out")), (std::set<std::string>{"a.tga", "z/c.tga"}));
}

TEST(Tilconv, SyncFlushesEachOutputFileSystemOnceAtTheEnd) {
    struct Case {
        std::vector<std::string> extra;  // options added to the run
        int syncResult;                  // what the flush returns
        std::size_t flushes;
        int status;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0, kExitOk},
        {{"--sync"}, 0, 1, kExitOk},
        {{"--sync", "-j", "1"}, 0, 1, kExitOk},
        {{"--sync"}, -1, 1, kExitSomeFailed},
    };
    for (const Case& c : cases) {
        TempDir dir;
        MakeTree(dir.path(), {"in/a.til", "in/b.til", "in/sub/c.til", "in/sub/d.til"});
        std::size_t flushes = 0;
        std::set<dev_t> devices;
        RunSeams system;
        // Counts the flushes and records the device of each descriptor flushed. It sets errno to
        // EIO so that the failing case has a reason to print.
        system.syncFileSystem = [&](int fd) {
            ++flushes;
            struct stat info {};
            if (fstat(fd, &info) == 0) devices.insert(info.st_dev);
            // Everything is in place before the flush.
            EXPECT_EQ(FilesBelow(dir.Path("out")).size(), 4u);
            errno = EIO;
            return c.syncResult;
        };
        std::vector<std::string> args = {"-q", "-r", "-o", dir.Path("out"), dir.Path("in")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const InProcessRun run = RunInProcess(args, system);
        EXPECT_EQ(flushes, c.flushes);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.syncResult != 0) {
            EXPECT_NE(run.err.find("cannot flush the outputs in "), std::string::npos) << run.err;
        }
        struct stat out {};
        ASSERT_EQ(stat(dir.Path("out").c_str(), &out), 0);
        if (c.flushes > 0) {
            // All four outputs share one file system, so the single flush must be on the output
            // folder's device.
            EXPECT_EQ(devices, std::set<dev_t>{out.st_dev});
        }
    }
}

// Starts tilconv with standard error going to `errPath`; returns its process id.
pid_t StartTilconv(const std::vector<std::string>& arguments, const std::string& errPath) {
    // The strings are copied because argv needs non-const char*. The child inherits the copy
    // through fork and uses it in execv.
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TILCONV_PATH));
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    // In the child, standard error goes to the file and standard input to /dev/null. _exit with
    // 126 or 127 makes the child end without running the test program's exit handlers.
    if (child == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (err < 0 || in < 0) _exit(126);
        dup2(in, 0);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Waits until `path` exists; false when it does not appear within a minute (the run is stuck).
bool WaitFor(const std::string& path) {
    // 6000 tries, 10 ms apart, give one minute.
    for (int i = 0; i < 6000; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Tilconv, SignalsEndTheRunWithWholeOutputsAndNoTemporaryFiles) {
    struct Case {
        std::vector<int> signals;  // sent one right after the other
        int status;
        std::string line;
    };
    // Each run must exit with 128 plus the signal's number, as a process killed by that signal
    // would report.
    const std::vector<Case> cases = {
        {{SIGINT}, 128 + SIGINT, "tilconv: stopped by Interrupt (2): 1 of 3 files converted\n"},
        {{SIGTERM}, 128 + SIGTERM, "tilconv: stopped by Terminated (15): 1 of 3 files converted\n"},
        {{SIGHUP}, 128 + SIGHUP, "tilconv: stopped by Hangup (1): 1 of 3 files converted\n"},
        // More signals during the clean-up change nothing (the first one, or the lowest one
        // waiting, is the one the run ends by).
        {{SIGINT, SIGTERM, SIGINT},
         128 + SIGINT,
         "tilconv: stopped by Interrupt (2): 1 of 3 files converted\n"},
    };
    const Bytes expected = LettersTga();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        TempDir dir;
        MakeTree(dir.path(), {"in/a.til", "in/b.til", "in/c.til"});
        fs::create_directories(dir.Path("out"));
        // b's output is a pipe whose reader never reads, and b's picture is larger than the
        // pipe holds: the run holds there, after a is finished and before c is started, until the
        // signal comes. (A pipe with no reader at all is refused at once.)
        WriteFileBytes(dir.Path("in/b.til"), TilBuilder().type(1).size(400, 400).flag8(1).Bytes());
        // A FIFO stands in for b's output. Opening the read end with O_NONBLOCK returns at once
        // and gives the writer a reader that never reads.
        ASSERT_EQ(mkfifo(dir.Path("out/b.tga").c_str(), 0600), 0);
        const int reader = open(dir.Path("out/b.tga").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const pid_t child =
            StartTilconv({"-q", "-j", "1", "-o", dir.Path("out"), dir.Path("in/a.til"),
                          dir.Path("in/b.til"), dir.Path("in/c.til")},
                         dir.Path("err"));
        ASSERT_GT(child, 0);
        const bool started = WaitFor(dir.Path("out/a.tga"));
        // The signals are sent only once a.tga exists, so exactly one of the three files is done.
        for (int signal : c.signals) kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The reader is closed only after the child has been reaped, so the blocked write cannot
        // fail before the signal.
        close(reader);
        // Checked after waitpid, so the child is reaped even when a.tga never appeared.
        ASSERT_TRUE(started);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const Bytes err = ReadFileBytes(dir.Path("err"));
        EXPECT_EQ(std::string(err.begin(), err.end()), c.line);
        // a.tga was committed before the signal and must be whole.
        EXPECT_EQ(ReadFileBytes(dir.Path("out/a.tga")), expected);
        // Nothing else: no c.tga, no hidden temporary file.
        EXPECT_EQ(FilesBelow(dir.Path("out")), (std::set<std::string>{"a.tga", "b.tga"}));
    }
}

TEST(Interruption, OutputsBeingWrittenAreRemovedAndOldOnesKept) {
    TempDir dir;
    const std::string old = dir.Write("x.tga", {1, 2, 3});
    // In a child process: an output half written when SIGTERM arrives. (The count includes the
    // outputs this test program committed before.)
    EXPECT_EXIT(
        {
            SetInterruptedRun(5, false);
            EndCleanlyOnSignals(STDERR_FILENO);
            AtomicFile fresh;
            AtomicFile replacing;
            const std::vector<std::uint8_t> bytes(100000, 7);
            if (!fresh.Create(dir.Path("new.tga").c_str(), Durability::Later) ||
                !replacing.Create(old.c_str(), Durability::Later) ||
                !fresh.Write(bytes.data(), bytes.size()) ||
                !replacing.Write(bytes.data(), bytes.size())) {
                _exit(1);
            }
            kill(getpid(), SIGTERM);
            for (;;) pause();
        },
        testing::ExitedWithCode(128 + SIGTERM),
        "tilconv: stopped by Terminated \\(15\\): [0-9]+ of 5 files converted");
    // The new file is gone, and the file being replaced keeps its old bytes.
    EXPECT_EQ(FilesBelow(dir.path()), std::set<std::string>{"x.tga"});
    EXPECT_EQ(ReadFileBytes(old), (Bytes{1, 2, 3}));
}

TEST(ProgressLineText, RateAndTimeLeftAfterTheFirstSecond) {
    // No pace before one second has passed or before any file is done.
    EXPECT_EQ(ProgressLine::Pace(10, 100, 0.5), "");
    EXPECT_EQ(ProgressLine::Pace(0, 100, 3), "");
    // 500 files in 2 s give 250 files/s. The 1500 left take 6 s, so "0:06".
    EXPECT_EQ(ProgressLine::Pace(500, 2000, 2), "250 files/s, 0:06 left");
    // 3 files in 4 s give 0.75, shown as 0.8. The 7 left take about 9.3 s, so "0:09".
    EXPECT_EQ(ProgressLine::Pace(3, 10, 4), "0.8 files/s, 0:09 left");
    // 0.5 files/s with 9999 left gives 19998 s, which is 5:33:18.
    EXPECT_EQ(ProgressLine::Pace(1, 10000, 2), "0.5 files/s, 5:33:18 left");
    EXPECT_EQ(ProgressLine::Text(500, 2000, "k.til", 40, 80, "250 files/s, 0:06 left"),
              "tilconv: 500/2000 files, 250 files/s, 0:06 left, k.til 40%");
    // Once every file is done, the line shows the counts alone, with no pace and no current file.
    EXPECT_EQ(ProgressLine::Text(2000, 2000, "k.til", 100, 80, "250 files/s, 0:00 left"),
              "tilconv: 2000/2000 files");
}

}  // namespace
