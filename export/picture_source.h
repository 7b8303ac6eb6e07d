// Where the writers find the picture: the decoded buffers of the image state, never the display
// surface. The buffer is chosen by the kind of file; its pixels become colours through the colour
// rules of the image state only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "til/progress.h"
#include "til/status.h"
#include "til/til_image.h"
#include "til/til_kind.h"

struct PictureSource {
    // The 16-bit kind has two bytes a pixel, RGB565 low byte first; every other kind one palette
    // index a pixel.
    TilKind kind = TilKind::Paletted8;
    const std::uint8_t* pixels = nullptr;  // row after row from the top, no padding
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const Palette* palette = nullptr;

    bool Paletted() const { return IsPaletted(kind); }
    std::uint32_t BytesPerPixel() const { return Paletted() ? 1 : 2; }
    std::uint64_t RowBytes() const { return std::uint64_t{width} * BytesPerPixel(); }
    // Pixel x of row y is source pixel y x width + x.
    const std::uint8_t* Row(std::uint32_t y) const { return pixels + y * RowBytes(); }
    std::uint64_t PixelCount() const { return std::uint64_t{width} * height; }
};

// Chooses the source buffer by type and sub:
//   type 1 sub 1: dataBuffer, 8-bit palette indices
//   type 1 sub 0: dataBuffer, 16-bit pixels
//   type 3 sub 0 and sub 1: indexCanvas, palette indices
// A buffer smaller than the picture (say an index canvas left by an older picture, or none at
// all) is refused rather than read past its end. A picture without pixels needs no buffer.
// Every refusal is Refused, its reason in a converter's words: "the type and sub of the picture
// are not written" (a type and sub no writer writes), "the width or height is outside 0..65535",
// "the decoded pixels do not cover the picture" (the chosen buffer is too small).
Result<PictureSource> SelectPictureSource(const TilImage& image);

// Turns rows of a source into blue, green, red bytes. For paletted kinds the 256 colours are taken
// once, when the converter is made: the palette in use at that moment is the one written.
class BgrConverter {
  public:
    explicit BgrConverter(const PictureSource& source);
    // Writes the width x 3 bytes of row y to `out`.
    void ConvertRow(std::uint32_t y, std::uint8_t* out) const;

  private:
    PictureSource source_;
    // Blue, green and red of each palette index (or, for 16-bit pixels, of each low byte and each
    // high byte) in the low three bytes of a word, so a pixel is one table look-up and one store.
    std::array<std::uint32_t, 256> table_{};
    std::array<std::uint32_t, 256> highTable_{};
};

// Sends the two progress messages that start a long operation: range 0..height, position 0.
void StartProgress(Progress* progress, std::uint32_t height);
// Sends the position y + 1, before row y is produced.
void AdvanceProgress(Progress* progress, std::uint32_t y);

// Converts the whole picture into `out` (width x height x 3 bytes, blue, green, red, top row
// first; its memory is used again), with the progress messages of a long operation. On a
// failure, `out` is empty: the source's refusal (Refused, as SelectPictureSource says it), or
// NoMemory.
Status ConvertToBgr(const TilImage& image, std::vector<std::uint8_t>& out, Progress* progress);
