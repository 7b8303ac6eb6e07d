/*
 * Moves bytes between the standard streams and files in a private scratch folder.
 * ScratchFolder::Make creates a uniquely named folder with mkdtemp and registers it with
 * SetInterruptedScratch, SpoolStream fills a new file there from a descriptor in 64 KiB chunks,
 * and CopyFileTo streams a finished file out to a stdio stream. Path only joins a name onto the
 * folder that Make set, so Make must succeed first; the destructor does nothing when Make never
 * succeeded.
 */
#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/interruption.h"

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    // The path registered with SetInterruptedScratch is cleared before the folder itself is
    // removed.
    SetInterruptedScratch({});
    std::error_code error;
    // A removal error is caught in `error` and ignored, so the destructor never throws.
    std::filesystem::remove_all(path_, error);
}

bool ScratchFolder::Make(std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; for example, TMPDIR=/var/tmp gives the pattern
    // /var/tmp/tilconv-XXXXXX.
    std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    pattern += "/tilconv-XXXXXX";
    // mkdtemp rewrites the trailing X's in place, so it is given a writable, NUL-terminated copy
    // of the pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        *error = "cannot make a scratch folder in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                 std::strerror(errno);
        return false;
    }
    path_ = name.data();
    SetInterruptedScratch(path_);
    return true;
}

std::string ScratchFolder::Path(const std::string& name) const { return path_ + "/" + name; }

std::string SpoolStream(int fd, const std::string& path, std::uint64_t cap) {
    // O_EXCL makes the open fail if anything already exists at `path`, and mode 0600 limits the
    // copy to its owner.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) return "cannot keep a copy of it: " + std::string(std::strerror(errno));
    std::vector<char> chunk(kChunkBytes);
    std::uint64_t total = 0;
    std::string failure;
    while (failure.empty()) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        // A read interrupted by a signal is simply retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure = "cannot read it: " + std::string(std::strerror(errno));
            break;
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
        // The cap is checked on the running total before the chunk is written, so exactly `cap`
        // bytes are accepted, while cap+1 fails without that chunk reaching the file.
        if (total > cap) {
            failure = "it holds more than " + std::to_string(cap) +
                      " bytes, the most tilconv takes from standard input (name the file instead)";
            break;
        }
        // write may take fewer bytes than asked, so this loop resumes from `done` until the whole
        // chunk is out.
        for (ssize_t done = 0; done < got && failure.empty();) {
            const ssize_t wrote =
                write(file, chunk.data() + done, static_cast<std::size_t>(got - done));
            if (wrote < 0 && errno == EINTR) continue;
            // A zero return also counts as failure, so the loop cannot spin without making
            // progress.
            if (wrote <= 0) {
                failure = "cannot keep a copy of it: " + std::string(std::strerror(errno));
            } else {
                done += wrote;
            }
        }
    }
    // A failed close is reported only when nothing failed before it, so the first reason is the
    // one returned.
    if (close(file) != 0 && failure.empty()) {
        failure = "cannot keep a copy of it: " + std::string(std::strerror(errno));
    }
    // On any failure the partial copy is unlinked, so a failed spool leaves no file at `path`.
    if (!failure.empty()) unlink(path.c_str());
    return failure;
}

std::string CopyFileTo(const std::string& path, std::FILE* out) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return std::strerror(errno);
    std::vector<char> chunk(kChunkBytes);
    std::string failure;
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
        if (got > 0 && std::fwrite(chunk.data(), 1, got, out) != got) {
            failure = std::strerror(errno);
            break;
        }
        // A short read means either end of file or an error, and ferror tells the two apart.
        if (got < chunk.size()) {
            if (std::ferror(in) != 0) failure = std::strerror(errno);
            break;
        }
    }
    std::fclose(in);
    // The flush makes a buffered write failure show up here rather than unnoticed later.
    if (failure.empty() && std::fflush(out) != 0) failure = std::strerror(errno);
    return failure;
}
