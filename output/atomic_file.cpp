// One piece, though long: the ways an output reaches its target (a hidden temporary file renamed
// over it, a file without a name linked in, the data written into the target itself, a device or
// a pipe written in place) share the registry of working files that a process ending on a signal
// clears, its lock, and one set of failure rules; apart, each would reach into the others' state.
#include "output/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "til/folder_files.h"

namespace {

// A temporary file of an output being written: its folder and its name there.
struct WorkingFile {
    int folder = -1;
    std::string name;
};

// The temporary files of the outputs being written in this process, so that a process ending on a
// signal can remove them. An entry is added when its file is made and dropped when the file is
// renamed or removed, each under the lock, so the registry never names a file of someone else;
// an output closes its folder only after its entry is gone.
struct OutputRegistry {
    std::mutex lock;
    std::unordered_map<const AtomicFile*, WorkingFile> working;
    bool closed = false;  // the process is ending: no output is made or committed any more
    std::size_t committed = 0;
};

OutputRegistry& Registry() {
    // Never destroyed: a thread may still be writing while the process ends.
    static OutputRegistry* registry = new OutputRegistry;
    return *registry;
}

// Replaces the last six characters of `name` by letters and digits chosen at random.
void FillRandom(std::string& name) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        reinterpret_cast<std::uintptr_t>(&name)};
    std::uint64_t bits = random();
    for (std::size_t i = name.size() - 6; i < name.size(); ++i, bits >>= 6) {
        name[i] = kLetters[bits % (sizeof kLetters - 1)];
    }
}

// Whether an open file can be named through /proc/self/fd (looked up once).
bool ProcFdAvailable() {
    static const bool available = access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Makes a new file in `folder` from `name`, whose last six characters ("XXXXXX") are replaced by
// letters and digits chosen at random until the name is free. Unlike mkstemp, the file gets the
// permissions any new file of the process gets (0666 less the file-creation mask), applied by the
// system as it is made, so the mask never has to be read.
int CreateUnique(int folder, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillRandom(name);
        const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// The longest name one folder entry may have.
constexpr std::size_t kMaxNameLength = 255;

// ".<name>.XXXXXX": hidden, in the target's own folder (so the rename stays on one file system),
// the name cut so that the entry stays within the length a folder entry may have. It is always
// used relative to the folder, so the length of the folder's own path does not matter.
std::string TemporaryTemplate(const std::string& targetName) {
    const std::string suffix = ".XXXXXX";
    std::string name = targetName;
    const std::size_t room = kMaxNameLength - 1 - suffix.size();
    if (name.size() > room) name.resize(room);
    return "." + name + suffix;
}

// Opens the folder that holds `path`: readable where it may be read (so the folder can be synced),
// otherwise only as a place to reach names from.
int OpenFolderOf(const std::string& path) {
    const std::string folder = OpenableFolderOf(path);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

// Moves all of `size` bytes at `offset` by `step` (pread or pwrite), which may move fewer at a
// time; false, with errno set, when not all of them could be moved.
template <typename Byte, typename Step>
bool WholeAt(Step step, int fd, Byte* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t moved = step(fd, data, size, offset);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) {
            if (moved == 0) errno = EIO;
            return false;
        }
        data += moved;
        size -= static_cast<std::size_t>(moved);
        offset += moved;
    }
    return true;
}

bool WriteAllAt(int fd, const unsigned char* data, std::size_t size, off_t offset) {
    return WholeAt(pwrite, fd, data, size, offset);
}

bool ReadAllAt(int fd, unsigned char* data, std::size_t size) {
    return WholeAt(pread, fd, data, size, 0);
}

}  // namespace

std::size_t AbandonAllOutputs() {
    OutputRegistry& registry = Registry();
    std::lock_guard<std::mutex> hold(registry.lock);
    registry.closed = true;
    for (const auto& [output, file] : registry.working) unlinkat(file.folder, file.name.c_str(), 0);
    registry.working.clear();
    return registry.committed;
}

AtomicFile::~AtomicFile() { Abandon(); }

std::string AtomicFile::Reason() const {
    if (pipeWithoutReader_) return "a pipe that nobody reads (writing to it would wait for ever)";
    return std::strerror(error_ != 0 ? error_ : EIO);
}

void AtomicFile::Fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    spoilt_ = true;
}

bool AtomicFile::CreateFile(const char* target, Durability durability, ExistingTarget existing) {
    Abandon();
    error_ = 0;
    spoilt_ = false;
    pipeWithoutReader_ = false;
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
            // A device or a pipe: written in place, as nothing can be renamed over it. Opened
            // without waiting: a pipe with no reader fails at once (ENXIO) instead of blocking
            // until one comes; once open, writes wait as usual.
            const int fd = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                pipeWithoutReader_ = errno == ENXIO && S_ISFIFO(info.st_mode);
                Fail(errno);
                return false;
            }
            const int flags = fcntl(fd, F_GETFL);
            if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            stream_ = fdopen(fd, "wb");
            if (stream_ == nullptr) {
                Fail(errno);
                close(fd);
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
        if (existing == ExistingTarget::WriteInto) {
            // Opened now, so the data goes into the file that was there when the output began,
            // and a target that cannot be written fails before anything is made.
            OutputRegistry& registry = Registry();
            std::lock_guard<std::mutex> hold(registry.lock);
            if (registry.closed) {
                Fail(EINTR);
                return false;
            }
            // Readable too, so that the bytes the data covers can be kept; a file that may be
            // written but not read takes data only while it is empty.
            into_ = open(target_.c_str(), O_RDWR | O_CLOEXEC);
            if (into_ < 0 && errno == EACCES) into_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
            if (into_ < 0) {
                Fail(errno);
                return false;
            }
            pending_.clear();
            workingPath_ = target_;
            return true;
        }
        keepMode = true;
        replacing_ = true;
        mode = info.st_mode & 07777;
    }

    const std::size_t slash = target_.rfind('/');
    const std::string folderPath = target_.substr(0, slash + 1);  // "" for a bare name
    baseName_ = target_.substr(slash + 1);
    // The folder is opened where it must be synced, or where a path to a temporary name in it
    // could pass the system's limit. Otherwise its names are reached by paths, which spares a
    // conversion of many small files two system calls each.
    if (durability == Durability::OnDisk || folderPath.size() + kMaxNameLength >= PATH_MAX) {
        folder_ = OpenFolderOf(target_);
        if (folder_ < 0) {
            Fail(errno);
            return false;
        }
        folderPrefix_.clear();
    } else {
        folder_ = AT_FDCWD;
        folderPrefix_ = folderPath;
    }
    targetName_ = folderPrefix_ + baseName_;
    std::string name = folderPrefix_ + TemporaryTemplate(baseName_);
    int fd = -1;
    {
        OutputRegistry& registry = Registry();
        std::lock_guard<std::mutex> hold(registry.lock);
        if (registry.closed) {
            Fail(EINTR);
            CloseFolder();
            return false;
        }
        // A new output that need not reach the disk at once is made without a name, and named
        // only when it is whole: the folder is changed once, and a process that dies leaves
        // nothing behind. File systems without unnamed files get a hidden temporary name.
        if (durability == Durability::Later && !exists && ProcFdAvailable()) {
            const std::string here = folder_ == AT_FDCWD ? OpenableFolderOf(target_) : ".";
            fd = openat(folder_, here.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        }
        unnamed_ = fd >= 0;
        if (!unnamed_) {
            fd = CreateUnique(folder_, name);
            if (fd < 0) {
                Fail(errno);
                CloseFolder();
                return false;
            }
            workingName_ = name;
            workingPath_ = folderPath + name.substr(folderPrefix_.size());
            registry.working[this] = WorkingFile{folder_, workingName_};
        }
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
    if (!IsOpen() || spoilt_) return false;
    if (size == 0) return true;
    if (const int refused = Refused(OutputStep::Write); refused != 0) {
        Fail(refused);
        return false;
    }
    if (into_ >= 0) {
        try {
            const auto* bytes = static_cast<const unsigned char*>(data);
            pending_.insert(pending_.end(), bytes, bytes + size);
        } catch (const std::bad_alloc&) {
            Fail(ENOMEM);
            return false;
        } catch (const std::length_error&) {
            Fail(ENOMEM);
            return false;
        }
        return true;
    }
    errno = 0;
    if (std::fwrite(data, 1, size, stream_) != size) {
        Fail(errno);
        return false;
    }
    return true;
}

bool AtomicFile::CommitFile() {
    if (into_ >= 0) return CommitInto();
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
        if (const int refused = Refused(OutputStep::Sync); refused != 0) {
            Fail(refused);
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
    const bool closed = std::fclose(stream) == 0;
    const int closeError = closed ? Refused(OutputStep::Close) : errno;
    if (!closed || closeError != 0) {
        Fail(closeError);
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
        if (MayTakeItsPlace(registry.closed)) {
            if (Replace()) {
                registry.working.erase(this);
                workingName_.clear();
                ++registry.committed;
            } else {
                Fail(errno);
            }
        }
    }
    if (spoilt_) {
        Abandon();
        return false;
    }
    workingPath_.clear();
    // Make the new name itself durable; the data is already on the disk, so a failure here
    // changes nothing the caller could act on.
    if (durability_ == Durability::OnDisk) (void)fsync(folder_);
    CloseFolder();
    return true;
}

bool AtomicFile::CommitUnnamed() {
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream_));
    bool linked = false;
    {
        OutputRegistry& registry = Registry();
        std::lock_guard<std::mutex> hold(registry.lock);
        if (MayTakeItsPlace(registry.closed)) linked = LinkUnnamed(self);
        if (linked) ++registry.committed;
    }
    std::FILE* stream = stream_;
    stream_ = nullptr;
    errno = 0;
    const bool closed = std::fclose(stream) == 0;
    const int closeError = closed ? Refused(OutputStep::Close) : errno;
    if (linked && (!closed || closeError != 0)) {
        // Nothing of the file may stay under the target's name once it has failed.
        Fail(closeError);
        unlinkat(folder_, targetName_.c_str(), 0);
        linked = false;
    }
    CloseFolder();
    return linked;
}

bool AtomicFile::LinkUnnamed(const std::string& self) {
    if (linkat(AT_FDCWD, self.c_str(), folder_, targetName_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        Fail(errno);
        return false;
    }
    // The target appeared meanwhile: the file gets a hidden name first, then takes the target's
    // name as a named one would.
    std::string name = folderPrefix_ + TemporaryTemplate(baseName_);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        FillRandom(name);
        error = linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                    ? 0
                    : errno;
    }
    if (error != 0) {
        Fail(error);
        return false;
    }
    if (renameat(folder_, name.c_str(), folder_, targetName_.c_str()) != 0) {
        Fail(errno);
        unlinkat(folder_, name.c_str(), 0);
        return false;
    }
    return true;
}

bool AtomicFile::MayTakeItsPlace(bool processEnding) {
    if (processEnding) {
        Fail(EINTR);
        return false;
    }
    if (const int refused = Refused(OutputStep::Rename); refused != 0) {
        Fail(refused);
        return false;
    }
    return true;
}

bool AtomicFile::Replace() {
    if (durability_ == Durability::Later && replacing_) {
        // The new file and the old one swap names in one step, and the old one, now under the
        // temporary name, is removed. Readers see the old output or the new one, as with a
        // rename; but a rename over an existing file makes some file systems (ext4) write the
        // new data out at once, which is exactly what a later flush is meant to spare.
#ifdef RENAME_EXCHANGE  // a C library without it always renames
        if (renameat2(folder_, workingName_.c_str(), folder_, targetName_.c_str(),
                      RENAME_EXCHANGE) == 0) {
            (void)unlinkat(folder_, workingName_.c_str(), 0);
            return true;
        }
#endif
        // A file system that cannot swap, or a target that went away: a plain rename.
    }
    return renameat(folder_, workingName_.c_str(), folder_, targetName_.c_str()) == 0;
}

bool AtomicFile::CommitInto() {
    bool written = false;
    if (!spoilt_) {
        OutputRegistry& registry = Registry();
        // Under the lock: a process ending on a signal waits until the file holds either its
        // old bytes or all the new ones.
        std::lock_guard<std::mutex> hold(registry.lock);
        if (MayTakeItsPlace(registry.closed)) {
            if (WriteIntoTarget()) {
                written = true;
                ++registry.committed;
            } else {
                Fail(errno);
            }
        }
    }
    pending_.clear();
    pending_.shrink_to_fit();
    const int fd = into_;
    into_ = -1;
    workingPath_.clear();
    // A descriptor that fails to close may have lost data on the way (a network file system):
    // the output failed, though the old bytes can no longer be put back.
    if (close(fd) != 0 && written) {
        Fail(errno);
        return false;
    }
    return written;
}

bool AtomicFile::WriteIntoTarget() {
    struct stat info {};
    if (fstat(into_, &info) != 0) return false;
    const auto oldSize = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t newSize = pending_.size();
    // The bytes the new data covers are kept, to be put back if the data cannot be written whole.
    // They are no more than the new data, so this never holds more than the output itself.
    std::vector<unsigned char> old;
    try {
        old.resize(static_cast<std::size_t>(std::min(oldSize, newSize)));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    if (!old.empty() && (fcntl(into_, F_GETFL) & O_ACCMODE) == O_WRONLY) {
        errno = EACCES;
        return false;
    }
    if (!ReadAllAt(into_, old.data(), old.size())) return false;
    // The room for the data is claimed before a byte changes, so a full disk fails here with the
    // file untouched. (Some file systems cannot claim room ahead; they are simply written.)
    if (newSize > 0 && fallocate(into_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    // The file is cut to the data's length last: until then everything past the data is still
    // there, so the old bytes kept are enough to put the file back.
    bool ok = WriteAllAt(into_, pending_.data(), pending_.size(), 0);
    if (ok && durability_ == Durability::OnDisk) {
        if (const int refused = Refused(OutputStep::Sync); refused != 0) {
            ok = false;
            errno = refused;
        } else {
            ok = fsync(into_) == 0;
        }
    }
    if (const int refused = ok ? Refused(OutputStep::Close) : 0; refused != 0) {
        ok = false;
        errno = refused;
    }
    if (ok && oldSize > newSize) {
        if (ftruncate(into_, static_cast<off_t>(newSize)) != 0) {
            ok = false;
        } else if (durability_ == Durability::OnDisk && fsync(into_) != 0) {
            // The data is on the disk, but whether the cut is cannot be known; nor can the
            // bytes cut off be put back.
            return false;
        }
    }
    if (ok) return true;
    const int error = errno;
    // Best effort: when the old bytes cannot be put back either, nothing better is left to do.
    const bool restored = WriteAllAt(into_, old.data(), old.size(), 0) &&
                          ftruncate(into_, static_cast<off_t>(oldSize)) == 0;
    static_cast<void>(restored);
    errno = error;
    return false;
}

void AtomicFile::CloseFolder() {
    if (folder_ >= 0) close(folder_);
    folder_ = -1;
}

void AtomicFile::Abandon() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (into_ >= 0) {
        close(into_);
        into_ = -1;
        pending_.clear();
        pending_.shrink_to_fit();
    }
    if (!direct_ && !workingName_.empty()) {
        OutputRegistry& registry = Registry();
        std::lock_guard<std::mutex> hold(registry.lock);
        // Once the process is ending the file is already gone, and its name may be another's.
        if (registry.working.erase(this) != 0) unlinkat(folder_, workingName_.c_str(), 0);
    }
    workingName_.clear();
    CloseFolder();
    workingPath_.clear();
}
