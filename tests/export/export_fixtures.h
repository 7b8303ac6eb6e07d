// The palette and the pictures the export tests write: letter pictures (support/letters.h) put
// into a TilImage of any kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/letters.h"
#include "support/output_faults.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "support/til_file_builder.h"
#include "til/til_image.h"

namespace export_test {

using Bytes = std::vector<std::uint8_t>;

// Entry 0 is a dull brown, 1 red, 2 blue, 3 green; every fourth byte is junk, as nothing reads it;
// the other entries are filled so that a wrong index shows.
inline Palette TestPalette() {
    Palette p{};
    for (int i = 0; i < 256; ++i) {
        p[4 * i] = static_cast<std::uint8_t>(i);
        p[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        p[4 * i + 2] = static_cast<std::uint8_t>(i * 7);
        p[4 * i + 3] = 0x5A;
    }
    auto set = [&p](int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        p[4 * i] = r;
        p[4 * i + 1] = g;
        p[4 * i + 2] = b;
    };
    set(0, 0x12, 0x34, 0x56);
    set(1, 0xFF, 0x00, 0x00);
    set(2, 0x00, 0x00, 0xFF);
    set(3, 0x00, 0xFF, 0x00);
    return p;
}

// Fills `image` with a letter picture of the given kind. Paletted kinds store the indices;
// type 1 sub 0 stores RGB565 pixels (low byte first). The buffer that the kind does not use gets
// a different, older picture, so reading the wrong buffer shows.
inline void FillImage(TilImage& image, int type, int sub, const LetterRows& rows) {
    const int w = static_cast<int>(rows[0].size());
    const int h = static_cast<int>(rows.size());
    image.type = type;
    image.sub = sub;
    image.imgX = w;
    image.imgY = h;
    image.palette = TestPalette();
    const std::uint64_t n = static_cast<std::uint64_t>(w) * h;
    if (type == 1 && sub == 0) {
        image.dataBuffer.Allocate(2 * n);
        for (std::uint64_t i = 0; i < n; ++i) {
            char c = rows[i / w][i % w];
            std::uint16_t v = c == 'R' ? 0xF800 : c == 'B' ? 0x001F : c == 'G' ? 0x07E0 : 0x0000;
            image.dataBuffer[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
            image.dataBuffer[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        image.indexCanvas.Allocate(n);
        for (std::uint64_t i = 0; i < n; ++i) image.indexCanvas[i] = 9;
        return;
    }
    OwnedBuffer<std::uint8_t>& used = type == 1 ? image.dataBuffer : image.indexCanvas;
    OwnedBuffer<std::uint8_t>& other = type == 1 ? image.indexCanvas : image.dataBuffer;
    used.Allocate(n);
    for (std::uint64_t i = 0; i < n; ++i) used[i] = LetterIndex(rows[i / w][i % w]);
    other.Allocate(n);
    for (std::uint64_t i = 0; i < n; ++i) other[i] = 7;
}

}  // namespace export_test
