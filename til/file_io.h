// Little-endian reads at fixed offsets. A read past the end of the file yields zero bytes for
// what is missing, so a short or hostile file never leaves a buffer half-undefined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "til/status.h"

// Reads `count` bytes at `offset` into `buffer`; what the file does not hold reads as 0.
// Returns the number of bytes that came from the file.
std::size_t ReadAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t count);

std::uint8_t ReadU8At(std::FILE* file, std::uint64_t offset);
std::uint16_t ReadU16At(std::FILE* file, std::uint64_t offset);
std::uint32_t ReadU32At(std::FILE* file, std::uint64_t offset);

// Many small reads at offsets that mostly follow one another (row records), served from a window
// of the file kept in memory: one read of the file fills the window for many records. Bytes the
// file does not hold read as 0, as with ReadAt.
class WindowedReader {
  public:
    static constexpr std::size_t kWindowBytes = 64 * 1024;

    explicit WindowedReader(std::FILE* file);
    // As ReadAt: returns the number of bytes that came from the file.
    std::size_t Read(std::uint64_t offset, void* buffer, std::size_t count);

  private:
    std::FILE* file_;
    std::vector<unsigned char> window_;
    std::uint64_t start_ = 0;  // file offset of window_[0]
    std::size_t held_ = 0;     // how many of the window's bytes came from the file
    bool filled_ = false;
};

// The length of the file in bytes: a regular file's size, or for another kind of file where
// seeking to its end and back to 0 finds.
std::int64_t FileLength(std::FILE* file);

// Reasons a path is refused before anything is read from it.
inline constexpr char kIsAFolder[] = "is a folder";
inline constexpr char kNotARegularFile[] = "not a regular file";

// Opens a regular file for reading into `*file`. Opening never waits: a pipe or a device is not
// read but refused ("not a regular file"), as is a folder ("is a folder"); a path that cannot be
// opened fails with the system's words for why ("No such file or directory"). On failure errno
// says why as well (EISDIR for a folder, EINVAL for another kind of file).
Status OpenRegularFile(const char* path, std::FILE** file);
