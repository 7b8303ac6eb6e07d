// The TGA writer: the loaded picture as a TGA file (tga_format.h), written whole or not at all.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "export/picture_source.h"
#include "export/tga_format.h"
#include "output/atomic_file.h"
#include "til/progress.h"
#include "til/status.h"
#include "til/til_image.h"

// How the pixels are gathered before they are written.
enum class TgaBuffering {
    WholePicture,  // one buffer for the whole picture, written at once (the viewer's Save)
    Bands,         // a band of rows at a time, in one small buffer used again for each band
};

// Writes the picture of `image` to `path`, with the progress messages of a long operation (range
// 0..imgY, position 0, then y + 1 before row y; a refused picture leaves the bar at 0). The file
// appears whole or not at all: on any failure no file is left and a file that was there before is
// untouched. Shows nothing; `progress` may be null. A failure's code says which step failed:
// CannotCreate (the output file cannot be made), NoMemory (the pixel buffer), Refused (the
// picture's kind is not written, or its pixels are missing) or WriteFailed (writing, flushing,
// closing or naming the file); its reason names the file and the system's words for why.
// `output`: how the file is made (whether the data is on the disk before the file takes its name).
// Both bufferings write the same bytes and send the same messages; with bands a picture needs no
// buffer of its own size.
Status WriteTgaFile(const char* path, const TilImage& image, Progress* progress,
                    OutputOptions output = {}, TgaBuffering buffering = TgaBuffering::WholePicture);
