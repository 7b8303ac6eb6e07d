// Small pieces the fuzz targets share: a read stream over the input bytes, a check that stops the
// run (libFuzzer keeps the input) when an invariant of the readers does not hold, and the import
// targets' pixel cap and palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "til/palette.h"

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

// Pictures larger than this are refused from their header (or passed over), so each input stays
// fast; every path of the import is reached by small ones.
inline constexpr std::uint64_t kFuzzPixels = std::uint64_t{1} << 16;

// A palette of distinct colours for the import targets to match pictures against.
inline Palette FuzzPalette() {
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<std::uint8_t>(i);
        palette[4 * i + 1] = static_cast<std::uint8_t>(i * 7);
        palette[4 * i + 2] = static_cast<std::uint8_t>(255 - i);
    }
    return palette;
}
