/*
 * Copies a palette file's bytes to a destination only when nothing is there yet. PaletteFileAt
 * inspects the destination with lstat and compares any regular file there byte for byte.
 * ReadPaletteFileBytes loads a source of bounded length. CopyPaletteFile writes through AtomicFile
 * with Durability::Later, but only once PaletteFileAt has found nothing.
 */
#include "export/palette_file_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "output/atomic_file.h"
#include "til/file_io.h"

namespace {

// Whether the file open as `file` holds exactly `bytes`.
bool Holds(std::FILE* file, std::span<const std::uint8_t> bytes) {
    // A length mismatch settles the comparison without reading. An empty `bytes` and an empty file
    // compare equal, since the chunk is then empty and the loop never runs.
    if (FileLength(file) != static_cast<std::int64_t>(bytes.size())) return false;
    std::vector<std::uint8_t> chunk(std::min<std::size_t>(bytes.size(), 64 * 1024));
    for (std::size_t at = 0; at < bytes.size(); at += chunk.size()) {
        // The last chunk may be shorter than the others. For 100000 bytes the chunks are 65536 and
        // then 34464 bytes long.
        const std::size_t n = std::min(chunk.size(), bytes.size() - at);
        if (ReadAt(file, at, chunk.data(), n) != n ||
            std::memcmp(chunk.data(), bytes.data() + at, n) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

PaletteFileThere PaletteFileAt(const std::string& to, std::span<const std::uint8_t> bytes) {
    struct stat info {};
    if (lstat(to.c_str(), &info) != 0) {
        // Any lstat error other than ENOENT, such as a denied permission, counts as Different, so
        // nothing is ever written over it.
        return errno == ENOENT ? PaletteFileThere::Nothing : PaletteFileThere::Different;
    }
    std::FILE* file = nullptr;
    std::int64_t length = 0;
    // Whatever OpenRegularFile will not open counts as Different as well.
    if (!OpenRegularFile(to.c_str(), &file, &length)) return PaletteFileThere::Different;
    const bool same = Holds(file, bytes);
    std::fclose(file);
    return same ? PaletteFileThere::Same : PaletteFileThere::Different;
}

bool ReadPaletteFileBytes(const std::string& from, std::vector<std::uint8_t>* bytes) {
    std::FILE* file = nullptr;
    std::int64_t length = 0;
    if (!OpenRegularFile(from.c_str(), &file, &length)) return false;
    // A negative or too long length fails before any memory is resized or read.
    bool fits = length >= 0 && static_cast<std::uint64_t>(length) <= kLongestPaletteFile;
    if (fits) {
        bytes->resize(static_cast<std::size_t>(length));
        fits = ReadAt(file, 0, bytes->data(), bytes->size()) == bytes->size();
    }
    std::fclose(file);
    return fits;
}

PaletteCopyOutcome CopyPaletteFile(std::span<const std::uint8_t> bytes, const std::string& to) {
    switch (PaletteFileAt(to, bytes)) {
        case PaletteFileThere::Same:
            return {PaletteCopy::Present, 0};
        case PaletteFileThere::Different:
            return {PaletteCopy::Different, 0};
        case PaletteFileThere::Nothing:
            break;
    }
    AtomicFile copy;
    if (!copy.Create(to.c_str(), Durability::Later) || !copy.Write(bytes.data(), bytes.size()) ||
        !copy.Commit()) {
        return {PaletteCopy::Failed, copy.error()};
    }
    return {PaletteCopy::Copied, 0};
}
