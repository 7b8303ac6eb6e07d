/*
 * Builds benchmark .til pictures in memory with TilBuilder, writes each to a temporary file and
 * opens it as the viewer's Open does. BenchPicture caches paths in a process-wide map keyed on
 * kind, width and height, so repeated benchmark setups reuse one file. ScreenlessDisplay pairs a
 * DirectDraw object with the release of the image surface made through it.
 */
#include "bench/bench_support.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

#include "support/til_file_builder.h"
#include "til/til_header.h"

namespace {

// Fills four bytes for each of 256 entries: the first three vary with the index (i, 255 - i, i * 7
// kept to 8 bits) and the fourth stays 0 from value-initialisation; entry 40 gives 40, 215, 24.
Palette RampPalette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[4 * i] = static_cast<std::uint8_t>(i);
        p[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        p[4 * i + 2] = static_cast<std::uint8_t>(i * 7);
    }
    return p;
}

// Width and height are narrowed to 16 bits for the header, so sides must fit that range; n is
// computed in size_t, so 2048 x 2048 = 4194304 pixels cannot overflow int.
std::vector<std::uint8_t> Build(BenchKind kind, int width, int height) {
    TilBuilder b;
    b.size(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    std::size_t n = static_cast<std::size_t>(width) * height;
    switch (kind) {
        case BenchKind::Paletted8: {
            std::vector<std::uint8_t> idx(n);
            // Index i * 31 + i / 97 kept to 8 bits: pixel 100 gives 3100 + 1 = 3101, stored as
            // 3101 mod 256 = 29.
            for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<std::uint8_t>(i * 31 + i / 97);
            b.type(1).paletteInside(RampPalette()).indices(std::move(idx));
            break;
        }
        case BenchKind::Direct16: {
            std::vector<std::uint16_t> px(n);
            // The product is taken in size_t and only its low 16 bits are kept, so neighbouring
            // pixels get widely different values.
            for (std::size_t i = 0; i < n; ++i) px[i] = static_cast<std::uint16_t>(i * 2654435761u);
            b.type(1).flag8(0).pixels16(std::move(px));
            break;
        }
        case BenchKind::RowsOwnPalette:
        case BenchKind::RowsSplPalette: {
            b.type(3);
            if (kind == BenchKind::RowsOwnPalette) {
                b.paletteInside(RampPalette());
            } else {
                // No palette is carried inside; the header names palette number 0 instead.
                b.paletteNumber(0);
            }
            // Full-width rows: every pixel of the picture is written.
            for (int y = 0; y < height; ++y) {
                std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
                // x + y kept to 8 bits, so row y is the index ramp shifted by y.
                for (int x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(x + y);
                b.row(static_cast<std::uint16_t>(width), std::move(row));
            }
            break;
        }
    }
    return b.Bytes();
}

}  // namespace

std::string BenchPicture(BenchKind kind, int width, int height) {
    // Each distinct kind and size is written once per process; later calls return the cached path.
    static std::map<std::tuple<int, int, int>, std::string> made;
    auto key = std::make_tuple(static_cast<int>(kind), width, height);
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    // mkstemp replaces the XXXXXX in place, so the array must be writable and holds the real name
    // afterwards.
    char path[] = "/tmp/quorvex-bench-XXXXXX";
    int fd = mkstemp(path);
    std::vector<std::uint8_t> bytes = Build(kind, width, height);
    // A failed mkstemp or a short write aborts the process after perror, so no benchmark runs on a
    // missing or partial file.
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror("bench picture");
        std::abort();
    }
    close(fd);
    // The path is cached only after the whole picture was written.
    made[key] = path;
    return path;
}

// Only the header is parsed; no pixels are decoded, since the benchmarks call the decoders
// themselves.
void OpenBenchPicture(TilImage& image, const std::string& path) {
    image.tilFile.Open(path.c_str());
    ReadTilHeader(image);
}

ScreenlessDisplay::ScreenlessDisplay() { ddraw::DirectDrawCreateEx(nullptr, &state.directDraw); }

// The image surface is released before the DirectDraw object it was made from.
ScreenlessDisplay::~ScreenlessDisplay() {
    ReleaseImageSurface(state);
    ReleaseDirectDraw(state);
}
