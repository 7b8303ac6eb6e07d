// The four pixel decoders. Each turns the pixel data of the open .til file into a picture on a
// fresh `tilSurface` of imgX x imgY pixels, fills its buffers in the image state, reports progress
// once per row, and returns 1 when the picture is complete or 0 after it has shown why it is not.
//
// Shared behaviour:
// - The old til surface is released and a new one is asked for (system memory first). When none
//   can be made, "Can`t creating til surface!" is shown and the result is 0.
// - Progress: range 0..imgY, position 0, then position y + 1 before row y is produced.
// - Every read goes through file_io: bytes the file does not hold read as 0, so a short file
//   decodes to a complete picture and a row record past the end is an empty row.
// - Every buffer size is computed in 64 bits; a buffer that cannot be allocated ends the decode
//   with result 0 after "Can`t creating data buffer!!!" is shown.
// - No open file: result 0 and nothing changes.
// - The decoders never change type, sub, imgX, imgY, loaded or alignMode.
#pragma once

#include <cstdint>

#include "display/display_state.h"
#include "platform/window/window_platform.h"
#include "til/til_image.h"

// Type 1 sub 1: imgX x imgY palette indices from offset 26; the palette block lies inside the file
// at the offset stored at 22. Leaves the indices in `dataBuffer`.
int DecodePaletted8(TilImage& image, DisplayState& display, win::ProgressTarget& progress);

// Type 1 sub 0: imgX x imgY 16-bit colours (RGB565, low byte first) from offset 26. Leaves them in
// `dataBuffer`; the palette is not touched.
int DecodeDirect16(TilImage& image, DisplayState& display, win::ProgressTarget& progress);

// Row alignment modes of the row decoders. Any other value places rows as kAlignLeft does.
constexpr int kAlignLeft = 0;    // every row starts at column 0
constexpr int kAlignOffset = 1;  // a row starts startFromRight columns left of the right edge
constexpr int kAlignRight = 2;   // a row ends at the right edge

// The anchor flag of a row record's pixel count: such a row is placed as kAlignOffset places it,
// whatever the mode.
constexpr std::uint32_t kAnchorFlag = 0x8000;

// Column of a row's first pixel. `pixelCount` is the stored value, anchor flag included.
std::int32_t RowStart(int mode, std::int32_t imgX, std::uint16_t startFromRight,
                      std::uint16_t pixelCount);

// Type 3 sub 1: the row offset table at 26, row records, the palette block inside the file.
// Fills `rowOffsets`, `rowPlacement`, `indexCanvas` (cells no row reaches are 0), and leaves the
// last row's index bytes in `dataBuffer`.
int DecodeRowsOwnPalette(TilImage& image, DisplayState& display, win::ProgressTarget& progress,
                         int mode);

// Type 3 sub 0: as DecodeRowsOwnPalette, with the colours of the palette already loaded; reads no
// palette and leaves `paletteOffset` alone.
int DecodeRowsSplPalette(TilImage& image, DisplayState& display, win::ProgressTarget& progress,
                         int mode);
