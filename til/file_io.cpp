#include "til/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

// Reads go straight to the file at their offset (one call each, no seek, and the stream's own
// buffer is never filled), so reading a small file takes a few calls rather than two per field.
// A stream with no file under it (one over memory) is read through the stream.
std::size_t ReadAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t count) {
    std::size_t got = 0;
    const int fd = file != nullptr ? fileno(file) : -1;
    if (fd >= 0 && offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        auto* bytes = static_cast<unsigned char*>(buffer);
        while (got < count) {
            const std::uint64_t at = offset + got;
            if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
            const ssize_t read = pread(fd, bytes + got, count - got, static_cast<off_t>(at));
            if (read < 0 && errno == EINTR) continue;
            if (read <= 0) break;
            got += static_cast<std::size_t>(read);
        }
    } else if (file != nullptr &&
               offset <= static_cast<std::uint64_t>(std::numeric_limits<long>::max()) &&
               std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0) {
        got = std::fread(buffer, 1, count, file);
    }
    if (got < count) std::memset(static_cast<unsigned char*>(buffer) + got, 0, count - got);
    return got;
}

WindowedReader::WindowedReader(std::FILE* file) : file_(file), window_(kWindowBytes) {}

std::size_t WindowedReader::Read(std::uint64_t offset, void* buffer, std::size_t count) {
    if (count > kWindowBytes / 2) return ReadAt(file_, offset, buffer, count);
    if (!filled_ || offset < start_ || offset - start_ + count > kWindowBytes) {
        held_ = ReadAt(file_, offset, window_.data(), kWindowBytes);
        start_ = offset;
        filled_ = true;
    }
    const std::size_t at = static_cast<std::size_t>(offset - start_);
    std::memcpy(buffer, window_.data() + at, count);  // past what the file holds: zeros
    return held_ > at ? std::min(count, held_ - at) : 0;
}

std::uint8_t ReadU8At(std::FILE* file, std::uint64_t offset) {
    std::uint8_t b = 0;
    ReadAt(file, offset, &b, 1);
    return b;
}

std::uint16_t ReadU16At(std::FILE* file, std::uint64_t offset) {
    unsigned char b[2];
    ReadAt(file, offset, b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ReadU32At(std::FILE* file, std::uint64_t offset) {
    unsigned char b[4];
    ReadAt(file, offset, b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::int64_t FileLength(std::FILE* file) {
    if (file == nullptr) return 0;
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) return info.st_size;
    if (std::fseek(file, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return end < 0 ? 0 : end;
}

namespace {

// A refusal by kind of file: errno tells it too, for callers that report errno.
Status RefusedKind(mode_t mode) {
    if (S_ISDIR(mode)) {
        errno = EISDIR;
        return Status::Failure(kIsAFolder);
    }
    errno = EINVAL;
    return Status::Failure(kNotARegularFile);
}

}  // namespace

Status OpenRegularFile(const char* path, std::FILE** file) {
    *file = nullptr;
    // Without O_NONBLOCK, opening a pipe waits for a writer: possibly for ever.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) return RefusedKind(info.st_mode);
        errno = error;
        return Status::Failure(std::strerror(error));
    }
    // The descriptor itself is looked at, so the file read is the file judged.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const mode_t mode = info.st_mode;
        close(fd);
        return RefusedKind(mode);
    }
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
        return Status::Failure(std::strerror(error));
    }
    *file = stream;
    return Status::Ok();
}
