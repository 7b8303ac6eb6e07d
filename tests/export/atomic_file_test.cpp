#include "export/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "export_fixtures.h"

using namespace export_test;

namespace {

const Bytes kNew = {'n', 'e', 'w'};
const Bytes kOld = {'o', 'l', 'd', '!'};

bool WriteAll(const std::string& path, const Bytes& bytes) {
    AtomicFile file;
    if (!file.Create(path.c_str())) return false;
    file.Write(bytes.data(), bytes.size());
    return file.Commit();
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
    EXPECT_EQ(folder.Entries().size(), 2u);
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
    EXPECT_EQ(ReadFileBytes(path), kOld);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"a.out"});
    {
        AtomicFile file;
        ASSERT_TRUE(file.Create(folder.Path("b.out").c_str()));
        file.Abandon();
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"a.out"});
}

TEST(AtomicFile, NewFileGetsTheUsualPermissionsAndAnOldFileKeepsItsOwn) {
    TempDir folder;
    mode_t saved = umask(027);
    bool made = WriteAll(folder.Path("new.out"), kNew);
    umask(saved);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(stat(folder.Path("new.out").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    std::string old = folder.Path("old.out");
    WriteFileBytes(old, kOld);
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
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFileBytes(real), kNew);
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"real.out", "link.out"}));
}

TEST(AtomicFile, DeviceIsWrittenInPlace) {
    if (access("/dev/null", W_OK) != 0) GTEST_SKIP() << "no /dev/null";
    ASSERT_TRUE(WriteAll("/dev/null", kNew));
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(AtomicFile, DeviceThatRefusesTheDataIsAFailure) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    AtomicFile file;
    ASSERT_TRUE(file.Create("/dev/full"));
    Bytes big(1 << 16, 1);
    file.Write(big.data(), big.size());
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.error(), ENOSPC);
}

TEST(AtomicFile, LongestNameStillWorks) {
    TempDir folder;
    std::string name(255, 'n');
    ASSERT_TRUE(WriteAll(folder.Path(name), kNew));
    EXPECT_EQ(ReadFileBytes(folder.Path(name)), kNew);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{name});
}

// Runs as an ordinary user (a child process drops root): a read-only file of another user, in a
// folder everyone may write, must not be replaced although a rename would be allowed.
void TryToReplaceReadOnlyFile(const std::string& path) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(2);
    AtomicFile file;
    bool created = file.Create(path.c_str());
    bool refused = !created && file.error() == EACCES;
    std::_Exit(refused && ReadFileBytes(path) == kOld ? 0 : 1);
}

TEST(AtomicFile, ReadOnlyFileIsNotReplaced) {
    TempDir folder;
    chmod(folder.path().c_str(), 0777);
    std::string path = folder.Path("locked.out");
    WriteFileBytes(path, kOld);
    chmod(path.c_str(), 0444);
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
    for (Durability durability : {Durability::OnDisk, Durability::Later}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (durability == Durability::Later ? ", later" : ", on disk"));
            TempDir folder;
            const std::string real = folder.Path("real.out");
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
                EXPECT_EQ(ReadFileBytes(real), kOld);
            }
            ASSERT_TRUE(file.Commit());
            EXPECT_EQ(ReadFileBytes(real), kNew);
            EXPECT_EQ(folder.Entries(), entries);
            struct stat info {};
            ASSERT_EQ(lstat(real.c_str(), &info), 0);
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
        if (appears) WriteFileBytes(target, kOld);
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadFileBytes(target), kNew);
        EXPECT_EQ(folder.Entries(), std::set<std::string>{"a.out"});
    }
}

}  // namespace
