/*
 * Tests AtomicFile, which keeps a target's old contents whole until Commit and then swaps in the
 * new output, either by renaming a hidden working file beside the target or, with
 * ExistingTarget::WriteInto, by putting the bytes into the existing file itself. Each test makes a
 * target in a TempDir and calls Create, then Write, then Commit, or lets the object die or calls
 * Abandon without committing. It then checks the target's bytes, its mode and the exact set of
 * folder entries, so a stray working file also fails the test. Faults are injected by passing
 * Refusing(...) to the constructor. Cases that need another user or a file-size limit run in a
 * child process through EXPECT_EXIT.
 */
#include "output/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "export_fixtures.h"

using namespace export_test;

namespace {

// kNew and kOld differ in length, 3 bytes against 4, so a target holding a mix of the two, or
// truncated, does not compare equal to either.
const Bytes kNew = {'n', 'e', 'w'};
const Bytes kOld = {'o', 'l', 'd', '!'};

// Write's result is ignored here; the failure tests show that a failed Write makes the later
// Commit fail, so Commit's status covers the whole sequence.
bool WriteAll(const std::string& path, const Bytes& bytes) {
    AtomicFile file;
    if (!file.Create(path.c_str())) return false;
    file.Write(bytes.data(), bytes.size());
    return file.Commit().ok();
}

TEST(AtomicFile, NothingIsVisibleUnderTheTargetNameUntilCommit) {
    TempDir folder;
    std::string path = folder.Path("a.out");
    WriteFileBytes(path, kOld);
    AtomicFile file;
    ASSERT_TRUE(file.Create(path.c_str()));
    ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
    // The old file is whole while the new one is being written, beside it in the same folder.
    EXPECT_EQ(ReadFileBytes(path), kOld);
    // The two entries are the untouched a.out and the hidden working file.
    EXPECT_EQ(folder.Entries().size(), 2u);
    // rfind with position 0 is a starts-with test: the working path must begin with the folder, a
    // slash, a dot and the target's name.
    EXPECT_EQ(file.workingPath().rfind(folder.path() + "/.a.out.", 0), 0u);
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileBytes(path), kNew);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"a.out"});
}

TEST(AtomicFile, AbandonedOutputLeavesNoTraceAndTheOldFile) {
    TempDir folder;
    std::string path = folder.Path("a.out");
    WriteFileBytes(path, kOld);
    {
        AtomicFile file;
        ASSERT_TRUE(file.Create(path.c_str()));
        file.Write(kNew.data(), kNew.size());
    }  // never committed
    // The object was destroyed without Commit, so its destructor must have removed the working
    // file and left the target alone.
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"a.out"});
    {
        AtomicFile file;
        ASSERT_TRUE(file.Create(folder.Path("b.out").c_str()));
        file.Abandon();
        // After Abandon the output is gone, so Commit has nothing to publish and reports failure.
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"a.out"});
}

TEST(AtomicFile, NewFileGetsTheUsualPermissionsAndAnOldFileKeepsItsOwn) {
    TempDir folder;
    // With umask 027 a file created with mode 0666 ends up 0640 (0666 & ~027), so the expected
    // 0640 below shows that the file was created with the ordinary default mode.
    mode_t saved = umask(027);
    bool made = WriteAll(folder.Path("new.out"), kNew);
    // The umask is restored before any assertion, so a failure here cannot leave the process's
    // umask changed for the tests that follow.
    umask(saved);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(stat(folder.Path("new.out").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    std::string old = folder.Path("old.out");
    WriteFileBytes(old, kOld);
    // 0604 differs from the 0640 a new file would get here, so a matching mode after the write
    // proves the old file's mode was carried over.
    chmod(old.c_str(), 0604);
    ASSERT_TRUE(WriteAll(old, kNew));
    ASSERT_EQ(stat(old.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
}

TEST(AtomicFile, LinkIsFollowedAndStaysALink) {
    TempDir folder;
    std::string real = folder.Path("real.out");
    std::string link = folder.Path("link.out");
    WriteFileBytes(real, kOld);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(WriteAll(link, kNew));
    struct stat info {};
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    // lstat does not follow the link, so this shows link.out is still a link and was not replaced
    // by a regular file.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFileBytes(real), kNew);
    // Exactly these two entries: no working file is left, and the link was not turned into a copy.
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"real.out", "link.out"}));
}

TEST(AtomicFile, DeviceIsWrittenInPlace) {
    // Skips instead of failing on systems without a writable /dev/null.
    if (access("/dev/null", W_OK) != 0) GTEST_SKIP() << "no /dev/null";
    ASSERT_TRUE(WriteAll("/dev/null", kNew));
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    // The character device must still be the device; a rename would have put a regular file in its
    // place.
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(AtomicFile, DeviceThatRefusesTheDataIsAFailure) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    AtomicFile file;
    ASSERT_TRUE(file.Create("/dev/full"));
    // 64 KiB of data: /dev/full refuses every write with ENOSPC, and the test expects Commit at
    // the latest to report it.
    Bytes big(1 << 16, 1);
    file.Write(big.data(), big.size());
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.error(), ENOSPC);
}

TEST(AtomicFile, LongestNameStillWorks) {
    TempDir folder;
    // 255 bytes is the longest name most file systems take, so the hidden working name, which adds
    // a dot and more to the target's name, cannot be the target's name placed beside it.
    std::string name(255, 'n');
    ASSERT_TRUE(WriteAll(folder.Path(name), kNew));
    EXPECT_EQ(ReadFileBytes(folder.Path(name)), kNew);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{name});
}

// A failure is a status: its code says which step failed, its error number is the system's, and
// its reason is the system's words for it, as Reason() gives them.
TEST(AtomicFile, AFailureIsAStatusWithTheSystemsErrorNumber) {
    TempDir folder;
    struct Case {
        const char* what;
        std::string target;
        OutputFault fault;
        StatusCode code;
        int errorNumber;
    };
    const Case cases[] = {
        {"a missing folder", folder.Path("none/x.tga"), OutputFault::None, StatusCode::CannotCreate,
         ENOENT},
        {"a folder as the target", folder.Path(""), OutputFault::None, StatusCode::CannotCreate,
         EISDIR},
        {"a full disk", folder.Path("full.tga"), OutputFault::Write, StatusCode::WriteFailed,
         ENOSPC},
        {"a rename across file systems", folder.Path("far.tga"), OutputFault::Rename,
         StatusCode::WriteFailed, EXDEV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refusing(c.fault) makes the chosen step fail with the error number that the case
        // expects.
        AtomicFile file(Refusing(c.fault));
        Status status = file.Create(c.target.c_str());
        // A failed Create ends the case there; otherwise the fault surfaces from Write or Commit,
        // and Commit's status is checked.
        if (status) {
            (void)file.Write(kNew.data(), kNew.size());
            status = file.Commit();
        }
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(status.errorNumber(), c.errorNumber);
        EXPECT_EQ(status.reason(), std::strerror(c.errorNumber));
        EXPECT_EQ(file.error(), c.errorNumber);
    }
    // No case leaves anything behind, not even a working file from the cases that got past Create.
    EXPECT_EQ(folder.Entries(), std::set<std::string>{});
}

// Runs as an ordinary user (a child process drops root): a read-only file of another user, in a
// folder everyone may write, must not be replaced although a rename would be allowed.
void TryToReplaceReadOnlyFile(const std::string& path) {
    // Root would pass the permission check, so the child gives up root; the group goes first,
    // because after setuid the process can no longer change its group. Exit code 2 marks a failed
    // drop.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(2);
    AtomicFile file;
    bool created = file.Create(path.c_str()).ok();
    // Only a refusal at Create with EACCES counts; succeeding, or failing for another reason,
    // makes the child exit 1.
    bool refused = !created && file.error() == EACCES;
    // std::_Exit ends the child without running atexit handlers or destructors, so the forked copy
    // of the test runner does no cleanup of its own.
    std::_Exit(refused && ReadFileBytes(path) == kOld ? 0 : 1);
}

TEST(AtomicFile, ReadOnlyFileIsNotReplaced) {
    TempDir folder;
    // A world-writable folder lets the other user rename over locked.out, so only a check on the
    // file's own 0444 mode can make Create refuse.
    chmod(folder.path().c_str(), 0777);
    std::string path = folder.Path("locked.out");
    WriteFileBytes(path, kOld);
    chmod(path.c_str(), 0444);
    // EXPECT_EXIT runs the function in a child process and passes only when it exits with code 0.
    EXPECT_EXIT(TryToReplaceReadOnlyFile(path), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"locked.out"});
}

TEST(AtomicFile, CreationFailuresSayWhy) {
    TempDir folder;
    WriteFileBytes(folder.Path("plain"), kOld);
    struct Case {
        std::string path;
        int error;
    };
    const std::vector<Case> cases = {
        {folder.Path("missing/x.out"), ENOENT},
        {folder.Path("plain/x.out"), ENOTDIR},
        {folder.path(), EISDIR},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        AtomicFile file;
        EXPECT_FALSE(file.Create(c.path.c_str())) << c.path;
        EXPECT_EQ(file.error(), c.error) << c.path;
        // After a failed Create, both Write and Commit must keep failing instead of acting on a
        // half-made state.
        EXPECT_FALSE(file.Write(kNew.data(), kNew.size()));
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"plain"});
}

}  // namespace

namespace {

TEST(AtomicFile, BothDurabilitiesReplaceWholeKeepModesAndLeaveNoOtherFile) {
    struct Case {
        const char* what;
        bool oldFile;  // the target exists before
        bool link;     // the target is a link to real.out
    };
    const Case cases[] = {
        {"new file", false, false},
        {"over an old file", true, false},
        {"through a link", true, true},
    };
    // Each case runs under both Durability values, so the rename path and the Later path are held
    // to the same results.
    for (Durability durability : {Durability::OnDisk, Durability::Later}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (durability == Durability::Later ? ", later" : ", on disk"));
            TempDir folder;
            const std::string real = folder.Path("real.out");
            // The target is either real.out itself or link.out, a link to it; in both cases
            // real.out must receive the data.
            const std::string target = c.link ? folder.Path("link.out") : real;
            std::set<std::string> entries = {"real.out"};
            if (c.oldFile) {
                WriteFileBytes(real, kOld);
                chmod(real.c_str(), 0604);
            }
            if (c.link) {
                ASSERT_EQ(symlink(real.c_str(), target.c_str()), 0);
                entries.insert("link.out");
            }
            AtomicFile file;
            ASSERT_TRUE(file.Create(target.c_str(), durability));
            ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
            if (c.oldFile) {
                // Before Commit the old bytes must still be readable through the real file.
                EXPECT_EQ(ReadFileBytes(real), kOld);
            }
            ASSERT_TRUE(file.Commit());
            EXPECT_EQ(ReadFileBytes(real), kNew);
            EXPECT_EQ(folder.Entries(), entries);
            struct stat info {};
            ASSERT_EQ(lstat(real.c_str(), &info), 0);
            // lstat on real.out shows it is still a regular file, so the link was followed and not
            // written over.
            EXPECT_TRUE(S_ISREG(info.st_mode));
            if (c.oldFile) {
                EXPECT_EQ(info.st_mode & 0777, 0604u);
            }
        }
    }
}

}  // namespace

namespace {

TEST(AtomicFile, LaterOutputIsInvisibleUntilCommitEvenWhenTheTargetAppearsMeanwhile) {
    // With appears set, a file is made at the target between Create and Commit; Commit must still
    // put the new output there.
    for (bool appears : {false, true}) {
        SCOPED_TRACE(appears ? "a file appears at the target" : "the target stays free");
        TempDir folder;
        const std::string target = folder.Path("a.out");
        AtomicFile file;
        ASSERT_TRUE(file.Create(target.c_str(), Durability::Later));
        ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
        // Nothing is named while the output is written (or only its hidden temporary file,
        // where the file system has no unnamed files).
        for (const std::string& name : folder.Entries()) EXPECT_EQ(name.rfind(".a.out.", 0), 0u);
        // This file shows up after Create, so the output must not have reserved the target name in
        // advance.
        if (appears) WriteFileBytes(target, kOld);
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadFileBytes(target), kNew);
        // Whether or not a file appeared meanwhile, only a.out remains and it holds the new bytes.
        EXPECT_EQ(folder.Entries(), std::set<std::string>{"a.out"});
    }
}

}  // namespace

namespace {

// Makes the folders of `path` one after another, each at most 255 bytes long, so that `path`
// itself is exactly `length` bytes and ends in a file name of `nameLength` bytes. Returns the
// path, or "" when the folders cannot be made.
std::string PathOfLength(const std::string& base, std::size_t length, std::size_t nameLength) {
    // Too short to hold the base, a slash and the name: no such path can be made.
    if (base.size() + 1 + nameLength > length) return "";
    std::string path = base;
    // The bytes the folders take, their slashes included; one byte alone cannot be a folder.
    std::size_t rest = length - base.size() - 1 - nameLength;
    while (rest > 0) {
        // One byte left would be only a slash, with no room for a folder name.
        if (rest == 1) return "";
        // Takes the whole rest as one folder when it is 201 bytes or less; otherwise takes 200, or
        // 199 when 200 would leave exactly 1 byte. With rest 202, 199 plus a slash leaves 2, which
        // becomes a slash and a one-byte folder.
        const std::size_t part = rest - 1 <= 200 ? rest - 1 : (rest - 201 == 1 ? 199 : 200);
        // Appended in place: GCC 12 at -O2 with _FORTIFY_SOURCE warns (-Wrestrict) about the
        // temporary of "/" + std::string(...), a false positive.
        path += '/';
        path.append(part, 'd');
        // Any mkdir failure gives "", which the caller's size assertion then catches.
        if (mkdir(path.c_str(), 0700) != 0) return "";
        // The folder's bytes plus its leading slash.
        rest -= part + 1;
    }
    path += '/';
    path.append(nameLength, 'n');
    return path;
}

TEST(AtomicFile, TargetWhosePathIsAsLongAsThePlatformAllowsIsReplaced) {
    // The longest path a call takes is PATH_MAX - 1 bytes; the hidden temporary name beside the
    // target is longer than the target's own name, so it must never be reached by a full path.
    for (std::size_t nameLength : {std::size_t{1}, std::size_t{12}, std::size_t{255}}) {
        for (Durability durability : {Durability::OnDisk, Durability::Later}) {
            for (bool oldFile : {true, false}) {
                SCOPED_TRACE("name of " + std::to_string(nameLength) + " bytes" +
                             (durability == Durability::Later ? ", later" : ", on disk") +
                             (oldFile ? ", over an old file" : ", a new file"));
                TempDir folder;
                // PATH_MAX counts the terminating NUL, so PATH_MAX - 1 is the longest path string
                // a call accepts.
                const std::string target = PathOfLength(folder.path(), PATH_MAX - 1, nameLength);
                ASSERT_EQ(target.size(), std::size_t{PATH_MAX - 1});
                if (oldFile) WriteFileBytes(target, kOld);
                AtomicFile file;
                ASSERT_TRUE(file.Create(target.c_str(), durability)) << std::strerror(file.error());
                ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
                ASSERT_TRUE(file.Commit()) << std::strerror(file.error());
                EXPECT_EQ(ReadFileBytes(target), kNew);
                const std::string inner = target.substr(0, target.rfind('/'));
                // Only the target's name is in its folder, so the working file was removed after
                // Commit.
                EXPECT_EQ(FolderEntries(inner),
                          std::set<std::string>{std::string(nameLength, 'n')});
                // An abandoned output leaves no temporary file there either.
                {
                    AtomicFile abandoned;
                    ASSERT_TRUE(abandoned.Create(target.c_str(), durability));
                    abandoned.Write(kOld.data(), kOld.size());
                }
                // The abandoned output changed nothing: the target still holds kNew, not kOld.
                EXPECT_EQ(ReadFileBytes(target), kNew);
                EXPECT_EQ(FolderEntries(inner),
                          std::set<std::string>{std::string(nameLength, 'n')});
            }
        }
    }
}

// What a reader that made the output file and kept it open (a thumbnail service) reads through
// its own descriptor, from the start.
Bytes ReadThrough(int fd) {
    Bytes bytes;
    unsigned char chunk[256];
    off_t offset = 0;
    // pread reads at an explicit offset and leaves the descriptor's position alone; the loop stops
    // at end of file (0) or at an error (-1).
    for (ssize_t got; (got = pread(fd, chunk, sizeof chunk, offset)) > 0; offset += got) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

// Builds options that write into an existing target, with an optional injected fault.
OutputOptions IntoExisting(Durability durability, OutputFault fault = OutputFault::None) {
    OutputOptions options(durability);
    options.existing = ExistingTarget::WriteInto;
    options.refusals = Refusing(fault);
    return options;
}

TEST(AtomicFile, WriteIntoPutsTheDataIntoTheVeryFileAReaderHoldsOpen) {
    const Bytes longer(300, 'x');
    struct Case {
        const char* what;
        Bytes before;
    };
    const Case cases[] = {
        {"an empty file", {}},
        {"a shorter file", {'o'}},
        {"a longer file", longer},
    };
    for (Durability durability : {Durability::OnDisk, Durability::Later}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (durability == Durability::Later ? ", later" : ", on disk"));
            TempDir folder;
            const std::string target = folder.Path("thumb.png");
            WriteFileBytes(target, c.before);
            chmod(target.c_str(), 0600);
            // The reader is opened before Create, as a process already holding the file would be.
            const int reader = open(target.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            struct stat before {};
            ASSERT_EQ(fstat(reader, &before), 0);
            const OutputOptions options = IntoExisting(durability);
            AtomicFile file;
            ASSERT_TRUE(file.Create(target.c_str(), options.durability, options.existing));
            // The data goes in two writes, 2 bytes and then 1, so the second must follow the
            // first.
            ASSERT_TRUE(file.Write(kNew.data(), 2));
            ASSERT_TRUE(file.Write(kNew.data() + 2, kNew.size() - 2));
            // Nothing changes before Commit, and no other file is made.
            EXPECT_EQ(ReadThrough(reader), c.before);
            EXPECT_EQ(folder.Entries(), std::set<std::string>{"thumb.png"});
            ASSERT_TRUE(file.Commit()) << std::strerror(file.error());
            // The reader's own descriptor sees kNew, and the 300-byte case shows the file was cut
            // to the new 3 bytes.
            EXPECT_EQ(ReadThrough(reader), kNew);
            EXPECT_EQ(ReadFileBytes(target), kNew);
            struct stat after {};
            ASSERT_EQ(stat(target.c_str(), &after), 0);
            // An unchanged inode proves the data went into the same file and that no rename
            // happened.
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode & 0777, 0600u);
            EXPECT_EQ(folder.Entries(), std::set<std::string>{"thumb.png"});
            close(reader);
        }
    }
}

TEST(AtomicFile, WriteIntoANewTargetMakesItWholeOrNotAtAll) {
    TempDir folder;
    const std::string target = folder.Path("new.png");
    const OutputOptions options = IntoExisting(Durability::Later);
    {
        AtomicFile file;
        ASSERT_TRUE(file.Create(target.c_str(), options.durability, options.existing));
        file.Write(kNew.data(), kNew.size());
    }  // never committed
    // Without an existing file to write into, the uncommitted output leaves nothing behind.
    EXPECT_EQ(folder.Entries(), std::set<std::string>{});
    AtomicFile file;
    ASSERT_TRUE(file.Create(target.c_str(), options.durability, options.existing));
    ASSERT_TRUE(file.Write(kNew.data(), kNew.size()));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileBytes(target), kNew);
}

TEST(AtomicFile, WriteIntoThatFailsLeavesTheFileAsItWas) {
    const Bytes longer(300, 'x');
    for (OutputFault fault :
         {OutputFault::Write, OutputFault::Sync, OutputFault::Close, OutputFault::Rename}) {
        // Old contents of 0, 4 and 300 bytes: empty, longer than the new 3, and much longer.
        for (const Bytes& before : {Bytes{}, kOld, longer}) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + ", " +
                         std::to_string(before.size()) + " bytes before");
            TempDir folder;
            const std::string target = folder.Path("thumb.png");
            WriteFileBytes(target, before);
            const OutputOptions options = IntoExisting(Durability::OnDisk, fault);
            AtomicFile file(options.refusals);
            ASSERT_TRUE(file.Create(target.c_str(), options.durability, options.existing));
            file.Write(kNew.data(), kNew.size());
            EXPECT_FALSE(file.Commit());
            EXPECT_NE(file.error(), 0);
            // Whatever step failed, the file again holds exactly its old bytes.
            EXPECT_EQ(ReadFileBytes(target), before);
            EXPECT_EQ(folder.Entries(), std::set<std::string>{"thumb.png"});
        }
    }
}

// Runs in a child process: the file-size limit lets the new data in only part of the way, a real
// short write in the middle of the file. Exits 0 when the write failed and the file holds its old
// bytes again.
void WriteIntoPastTheFileSizeLimit(const std::string& target, const Bytes& before) {
    rlimit limit{};
    // A 1000-byte limit lets part of the 5000-byte write in, so the write is cut short partway
    // through.
    limit.rlim_cur = limit.rlim_max = 1000;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG and does not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
    const OutputOptions options = IntoExisting(Durability::Later);
    AtomicFile file;
    // Exit codes 2 and 3 tell setup failures apart from the behaviour under test.
    if (!file.Create(target.c_str(), options.durability, options.existing)) std::_Exit(3);
    const Bytes big(5000, 'b');
    file.Write(big.data(), big.size());
    const bool failed = !file.Commit() && file.error() == EFBIG;
    std::_Exit(failed && ReadFileBytes(target) == before ? 0 : 1);
}

TEST(AtomicFile, WriteIntoCutShortByTheSystemPutsTheOldBytesBack) {
    TempDir folder;
    const std::string target = folder.Path("thumb.png");
    Bytes before(600, 'o');
    // Each byte is i * 7 cut to 8 bits (i = 40 gives 280, stored as 24), so bytes put back at the
    // wrong place would show. 600 bytes stay under the child's 1000-byte limit.
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i * 7);
    WriteFileBytes(target, before);
    EXPECT_EXIT(WriteIntoPastTheFileSizeLimit(target, before), ::testing::ExitedWithCode(0), "");
    // The parent, which has no size limit, checks the file again after the child has exited.
    EXPECT_EQ(ReadFileBytes(target), before);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"thumb.png"});
}

}  // namespace
