// Small pieces the fuzz targets share: a read stream over the input bytes, and a check that stops
// the run (libFuzzer keeps the input) when an invariant of the readers does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A "rb" stream over `size` bytes that stay owned by the caller. Seeks and reads past the end
// behave as on a file of that length: nothing more is read. An empty input reads as an empty file.
inline std::FILE* OpenMemoryStream(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
