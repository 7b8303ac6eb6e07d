// The codec's image state: the open .til file, its header values, the palette and the buffers the
// decoders fill. What only the viewer keeps of a file (its title, the technical report, whether a
// picture is shown) lives with the viewer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "til/owned_buffer.h"
#include "til/til_kind.h"

struct RowPlacement {
    std::int32_t xStart = 0;
    std::int32_t startFromRight = 0;
    std::int32_t pixelCount = 0;  // the anchor flag removed
};

// 256 entries of red, green, blue and a fourth byte that is never read.
using Palette = std::array<std::uint8_t, 1024>;

// Closes the stream it holds.
class TilFile {
  public:
    TilFile() = default;
    TilFile(const TilFile&) = delete;
    TilFile& operator=(const TilFile&) = delete;
    ~TilFile() { Close(); }
    bool Open(const char* path) {
        Close();
        stream_ = std::fopen(path, "rb");
        return stream_ != nullptr;
    }
    // Takes over a stream that is already open for reading (say one over bytes in memory); it is
    // closed as an opened file is. Returns false, holding nothing, for a null stream.
    bool Adopt(std::FILE* stream) {
        Close();
        stream_ = stream;
        return stream_ != nullptr;
    }
    void Close() {
        if (stream_ != nullptr) std::fclose(stream_);
        stream_ = nullptr;
    }
    bool IsOpen() const { return stream_ != nullptr; }
    std::FILE* get() const { return stream_; }

  private:
    std::FILE* stream_ = nullptr;
};

struct TilImage {
    TilFile tilFile;
    std::int32_t fileSize = 0;
    std::int32_t type = 0;
    std::int32_t sub = 0;
    std::int32_t imgX = 0;
    std::int32_t imgY = 0;
    std::uint32_t paletteOffset = 0;
    Palette palette{};
    OwnedBuffer<std::uint8_t> dataBuffer;
    OwnedBuffer<std::uint8_t> indexCanvas;
    OwnedBuffer<std::uint32_t> rowOffsets;
    OwnedBuffer<RowPlacement> rowPlacement;
    RowAlign alignMode = RowAlign::Offset;
};
