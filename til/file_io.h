// Little-endian reads at fixed offsets. A read past the end of the file yields zero bytes for
// what is missing, so a short or hostile file never leaves a buffer half-undefined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads `count` bytes at `offset` into `buffer`; what the file does not hold reads as 0.
// Returns the number of bytes that came from the file.
std::size_t ReadAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t count);

std::uint8_t ReadU8At(std::FILE* file, std::uint64_t offset);
std::uint16_t ReadU16At(std::FILE* file, std::uint64_t offset);
std::uint32_t ReadU32At(std::FILE* file, std::uint64_t offset);

// The length of the file in bytes (seeks to its end and back to 0).
std::int64_t FileLength(std::FILE* file);
