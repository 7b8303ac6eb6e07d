// The four pixel decoders. Each turns the pixel data of the open .til file into a picture: it
// fills the buffers of the image state, hands the picture's rows to the caller's sink, reports
// progress once per row, and returns what became of it: Ok for a complete picture, else a failure
// whose code says why. None of them shows anything.
//
// Shared behaviour:
// - The sink is told the picture's size (imgX x imgY) where a new picture begins; a refusal there
//   ends the decode (SinkRefused, with the viewer's words til_text::kTilSurfaceFailed as its
//   reason). It is then told that drawing starts; a refusal there ends it too (SinkRefused).
// - Progress: range 0..imgY, position 0, then position y + 1 before row y is produced.
// - Every read goes through file_io: bytes the file does not hold read as 0, so a short file
//   decodes to a complete picture and a row record past the end is an empty row.
// - Every buffer size is computed in 64 bits; a buffer that cannot be allocated ends the decode
//   (NoMemory, with the viewer's words til_text::kDataBufferFailed as its reason).
// - No open file: NothingToDecode, and nothing changes.
// The codes are StatusCode's (til/status.h); the words of til/texts.h.
// - The decoders never change type, sub, imgX, imgY or alignMode.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "til/pixel_sink.h"
#include "til/progress.h"
#include "til/status.h"
#include "til/til_image.h"
#include "til/til_kind.h"

// Type 1 sub 1: imgX x imgY palette indices from offset 26; the palette block lies inside the file
// at the offset stored at 22. Leaves the indices in `dataBuffer`.
Status DecodePaletted8(TilImage& image, PixelSink& sink, Progress& progress);

// Type 1 sub 0: imgX x imgY 16-bit colours (RGB565, low byte first) from offset 26. Leaves them in
// `dataBuffer`; the palette is not touched.
Status DecodeDirect16(TilImage& image, PixelSink& sink, Progress& progress);

// The anchor flag of a row record's pixel count: such a row is placed as RowAlign::Offset places
// it, whatever the mode.
constexpr std::uint32_t kAnchorFlag = 0x8000;

// Column of a row's first pixel. `pixelCount` is the stored value, anchor flag included.
std::int32_t RowStart(RowAlign mode, std::int32_t imgX, std::uint16_t startFromRight,
                      std::uint16_t pixelCount);

// Type 3 sub 1: the row offset table at 26, row records, the palette block inside the file.
// Fills `rowOffsets`, `rowPlacement`, `indexCanvas` (cells no row reaches are 0), and leaves the
// last row's index bytes in `dataBuffer`.
Status DecodeRowsOwnPalette(TilImage& image, PixelSink& sink, Progress& progress, RowAlign mode);

// Type 3 sub 0: as DecodeRowsOwnPalette, with the colours of the palette already loaded; reads no
// palette and leaves `paletteOffset` alone.
Status DecodeRowsSplPalette(TilImage& image, PixelSink& sink, Progress& progress, RowAlign mode);

// Runs the decoder that matches `type` and `sub`. For type 3 sub 0 the current `palette` is used,
// so the caller loads the palette file first. A type without a decoder gives NothingToDecode and
// nothing is touched.
Status DecodeTil(TilImage& image, PixelSink& sink, Progress& progress, RowAlign mode);
