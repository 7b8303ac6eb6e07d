#include "export/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::atomic<AtomicFileFault> g_fault{AtomicFileFault::None};

bool Faulted(AtomicFileFault step) { return g_fault.load(std::memory_order_relaxed) == step; }

// The process's file-creation mask, read without changing it (umask() can only be read by
// setting it, which would race with other threads creating files).
mode_t CurrentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 022;
    mode_t mask = 022;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8)) & 0777;
            break;
        }
    }
    std::fclose(status);
    return mask;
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

AtomicFile::~AtomicFile() { Abandon(); }

void AtomicFile::Fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    spoilt_ = true;
}

bool AtomicFile::Create(const char* target) {
    Abandon();
    error_ = 0;
    spoilt_ = false;
    direct_ = false;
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

    // A link is followed, as opening it for writing would: the file it names is replaced.
    struct stat info {};
    if (lstat(target_.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = realpath(target_.c_str(), nullptr); resolved != nullptr) {
            target_ = resolved;
            std::free(resolved);
        }
    }

    mode_t mode = 0666 & ~CurrentUmask();
    if (stat(target_.c_str(), &info) == 0) {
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
        mode = info.st_mode & 07777;
    }

    std::string name = TemporaryTemplate(target_);
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    workingPath_ = buffer.data();
    // mkstemp makes the file private; give it the permissions the target has or would get.
    (void)fchmod(fd, mode);
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        int error = errno;
        close(fd);
        unlink(workingPath_.c_str());
        workingPath_.clear();
        Fail(error);
        return false;
    }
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
    if (!direct_) {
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
    if (direct_) {
        workingPath_.clear();
        return true;
    }
    if (Faulted(AtomicFileFault::Rename)) {
        Fail(EXDEV);
    } else if (std::rename(workingPath_.c_str(), target_.c_str()) != 0) {
        Fail(errno);
    }
    if (spoilt_) {
        Abandon();
        return false;
    }
    workingPath_.clear();
    // Make the new name itself durable; the data is already on the disk, so a failure here
    // changes nothing the caller could act on.
    int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        (void)fsync(folder);
        close(folder);
    }
    return true;
}

void AtomicFile::Abandon() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!direct_ && !workingPath_.empty()) unlink(workingPath_.c_str());
    workingPath_.clear();
}
