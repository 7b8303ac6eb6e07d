#include "export/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

std::atomic<AtomicFileFault> g_fault{AtomicFileFault::None};

bool Faulted(AtomicFileFault step) { return g_fault.load(std::memory_order_relaxed) == step; }

// The temporary files of the outputs being written in this process, so that a process ending on a
// signal can remove them. A name is added when its file is made and dropped when the file is
// renamed or removed, each under the lock, so the set never names a file of someone else.
struct OutputRegistry {
    std::mutex lock;
    std::unordered_set<std::string> working;
    bool closed = false;  // the process is ending: no output is made or committed any more
    std::size_t committed = 0;
};

OutputRegistry& Registry() {
    // Never destroyed: a thread may still be writing while the process ends.
    static OutputRegistry* registry = new OutputRegistry;
    return *registry;
}

// Replaces the last six characters of `name` (before its terminating zero) by letters and digits
// chosen at random.
void FillRandom(std::vector<char>& name) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        reinterpret_cast<std::uintptr_t>(&name)};
    const std::size_t end = name.size() - 1;
    std::uint64_t bits = random();
    for (std::size_t i = end - 6; i < end; ++i, bits >>= 6) {
        name[i] = kLetters[bits % (sizeof kLetters - 1)];
    }
}

// Whether an open file can be named through /proc/self/fd (looked up once).
bool ProcFdAvailable() {
    static const bool available = access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Makes a new file from `name`, whose last six characters ("XXXXXX") are replaced by letters and
// digits chosen at random until the name is free. Unlike mkstemp, the file gets the permissions any
// new file of the process gets (0666 less the file-creation mask), applied by the system as it is
// made, so the mask never has to be read.
int CreateUnique(std::vector<char>& name) {
    if (name.size() < 7) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillRandom(name);
        const int fd = open(name.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The longest name one folder entry may have.
constexpr std::size_t kMaxNameLength = 255;

// "<folder>/.<name>.XXXXXX": hidden, in the target's own folder (so the rename stays on one file
// system), the name cut so that the whole entry stays within the length a folder entry may have.
std::string TemporaryTemplate(const std::string& target) {
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string suffix = ".XXXXXX";
    std::size_t room = kMaxNameLength - 1 - suffix.size();
    if (name.size() > room) name.resize(room);
    return folder + "." + name + suffix;
}

// The folder that holds `path`, for syncing the rename itself.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

void SetAtomicFileFaultForTesting(AtomicFileFault fault) { g_fault.store(fault); }

std::size_t AbandonAllOutputs() {
    OutputRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.closed = true;
    for (const std::string& path : registry.working) unlink(path.c_str());
    registry.working.clear();
    return registry.committed;
}

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    spoilt_ = true;
}

bool AtomicFile::Create(const char* target, Durability durability) {
    Abandon();
    error_ = 0;
    spoilt_ = false;
    direct_ = false;
    durability_ = durability;
    replacing_ = false;
    unnamed_ = false;
    workingPath_.clear();
    target_ = target != nullptr ? target : "";
    if (target_.empty()) {
        Fail(ENOENT);
        return false;
    }
    if (target_.back() == '/') {
        Fail(EISDIR);
        return false;
    }

    // One look at the target; a link is followed, as opening it for writing would: the file it
    // names is replaced.
    struct stat info {};
    bool exists = lstat(target_.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        if (char* resolved = realpath(target_.c_str(), nullptr); resolved != nullptr) {
            target_ = resolved;
            std::free(resolved);
        }
        exists = stat(target_.c_str(), &info) == 0;
    }

    bool keepMode = false;
    mode_t mode = 0;
    if (exists) {
        if (S_ISDIR(info.st_mode)) {
            Fail(EISDIR);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            // A device or a pipe: written in place, as nothing can be renamed over it.
            stream_ = std::fopen(target_.c_str(), "wb");
            if (stream_ == nullptr) {
                Fail(errno);
                return false;
            }
            direct_ = true;
            workingPath_ = target_;
            return true;
        }
        // A file that may not be written is not replaced behind its owner's back.
        if (access(target_.c_str(), W_OK) != 0) {
            Fail(errno);
            return false;
        }
        keepMode = true;
        replacing_ = true;
        mode = info.st_mode & 07777;
    }

    std::string name = TemporaryTemplate(target_);
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd = -1;
    {
        OutputRegistry& registry = Registry();
        std::lock_guard<std::mutex> hold(registry.lock);
        if (registry.closed) {
            Fail(EINTR);
            return false;
        }
        // A new output that need not reach the disk at once is made without a name, and named
        // only when it is whole: the folder is changed once, and a process that dies leaves
        // nothing behind. File systems without unnamed files get a hidden temporary name.
        if (durability == Durability::Later && !exists && ProcFdAvailable()) {
            fd = open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        }
        unnamed_ = fd >= 0;
    }
    if (!unnamed_) {
        OutputRegistry& registry = Registry();
        std::lock_guard<std::mutex> hold(registry.lock);
        if (registry.closed) {
            Fail(EINTR);
            return false;
        }
        fd = CreateUnique(buffer);
        if (fd < 0) {
            Fail(errno);
            return false;
        }
        workingPath_ = buffer.data();
        registry.working.insert(workingPath_);
    }
    // A file that is replaced keeps its permissions.
    if (keepMode) (void)fchmod(fd, mode);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        int error = errno;
        close(fd);
        Abandon();
        Fail(error);
        return false;
    }
    // A buffer of a known size: a small picture leaves in one write, and the stream need not
    // ask the file system which size it prefers.
    if (!buffer_) buffer_.reset(new (std::nothrow) char[kBufferBytes]);
    if (buffer_) std::setvbuf(stream_, buffer_.get(), _IOFBF, kBufferBytes);
    return true;
}

bool AtomicFile::Write(const void* data, std::size_t size) {
    if (stream_ == nullptr || spoilt_) return false;
    if (size == 0) return true;
    if (Faulted(AtomicFileFault::Write)) {
        Fail(ENOSPC);
        return false;
    }
    errno = 0;
    if (std::fwrite(data, 1, size, stream_) != size) {
        Fail(errno);
        return false;
    }
    return true;
}

bool AtomicFile::Commit() {
    if (stream_ == nullptr) {
        if (error_ == 0) error_ = EBADF;
        return false;
    }
    if (spoilt_) {
        Abandon();
        return false;
    }
    errno = 0;
    if (std::fflush(stream_) != 0) {
        Fail(errno);
        Abandon();
        return false;
    }
    if (unnamed_) return CommitUnnamed();
    if (!direct_ && durability_ == Durability::OnDisk) {
        if (Faulted(AtomicFileFault::Sync)) {
            Fail(EIO);
        } else if (fsync(fileno(stream_)) != 0) {
            Fail(errno);
        }
        if (spoilt_) {
            Abandon();
            return false;
        }
    }
    std::FILE* stream = stream_;
    stream_ = nullptr;
    errno = 0;
    bool closed = std::fclose(stream) == 0;
    if (!closed || Faulted(AtomicFileFault::Close)) {
        Fail(closed ? EIO : errno);
        Abandon();
        return false;
    }
    OutputRegistry& registry = Registry();
    if (direct_) {
        workingPath_.clear();
        std::lock_guard<std::mutex> hold(registry.lock);
        ++registry.committed;
        return true;
    }
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        if (registry.closed) {
            Fail(EINTR);
        } else if (Faulted(AtomicFileFault::Rename)) {
            Fail(EXDEV);
        } else if (!Replace()) {
            Fail(errno);
        } else {
            registry.working.erase(workingPath_);
            ++registry.committed;
        }
    }
    if (spoilt_) {
        Abandon();
        return false;
    }
    workingPath_.clear();
    if (durability_ == Durability::OnDisk) {
        // Make the new name itself durable; the data is already on the disk, so a failure here
        // changes nothing the caller could act on.
        int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            (void)fsync(folder);
            close(folder);
        }
    }
    return true;
}

bool AtomicFile::CommitUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream_));
    bool linked = false;
    {
        OutputRegistry& registry = Registry();
        std::lock_guard<std::mutex> hold(registry.lock);
        if (registry.closed) {
            Fail(EINTR);
        } else if (Faulted(AtomicFileFault::Rename)) {
            Fail(EXDEV);
        } else if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) ==
                   0) {
            linked = true;
        } else if (errno != EEXIST) {
            Fail(errno);
        } else {
            // The target appeared meanwhile: the file gets a hidden name first, then takes the
            // target's name as a named one would.
            std::vector<char> name;
            const std::string pattern = TemporaryTemplate(target_);
            name.assign(pattern.begin(), pattern.end());
            name.push_back('\0');
            int error = EEXIST;
            for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
                FillRandom(name);
                error =
                    linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.data(), AT_SYMLINK_FOLLOW) == 0
                        ? 0
                        : errno;
            }
            if (error != 0) {
                Fail(error);
            } else if (std::rename(name.data(), target_.c_str()) != 0) {
                Fail(errno);
                unlink(name.data());
            } else {
                linked = true;
            }
        }
        if (linked) ++registry.committed;
    }
    std::FILE* stream = stream_;
    stream_ = nullptr;
    errno = 0;
    const bool closed = std::fclose(stream) == 0;
    if (linked && (!closed || Faulted(AtomicFileFault::Close))) {
        // Nothing of the file may stay under the target's name once it has failed.
        Fail(closed ? EIO : errno);
        unlink(target_.c_str());
        return false;
    }
    return linked;
}

bool AtomicFile::Replace() {
    if (durability_ == Durability::Later && replacing_) {
        // The new file and the old one swap names in one step, and the old one, now under the
        // temporary name, is removed. Readers see the old output or the new one, as with a
        // rename; but a rename over an existing file makes some file systems (ext4) write the
        // new data out at once, which is exactly what a later flush is meant to spare.
        if (renameat2(AT_FDCWD, workingPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) ==
            0) {
            (void)unlink(workingPath_.c_str());
            return true;
        }
        // A file system that cannot swap, or a target that went away: a plain rename.
    }
    return std::rename(workingPath_.c_str(), target_.c_str()) == 0;
}

void AtomicFile::Abandon() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!direct_ && !workingPath_.empty()) {
        OutputRegistry& registry = Registry();
        std::lock_guard<std::mutex> hold(registry.lock);
        // Once the process is ending the file is already gone, and its name may be another's.
        if (registry.working.erase(workingPath_) != 0) unlink(workingPath_.c_str());
    }
    workingPath_.clear();
}
