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

// Writes a little-endian value at `offset` of `out`, which holds the bytes there already.
inline void Put16(std::vector<std::uint8_t>& out, std::uint64_t offset, std::uint16_t value) {
    out[offset] = static_cast<std::uint8_t>(value & 0xFF);
    out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void Put32(std::vector<std::uint8_t>& out, std::uint64_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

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
// says why as well (EISDIR for a folder, EINVAL for another kind of file). `size`, when given,
// receives the file's length, as it was looked at when it was opened.
Status OpenRegularFile(const char* path, std::FILE** file, std::int64_t* size = nullptr);
