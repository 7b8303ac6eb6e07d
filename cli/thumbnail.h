// tilconv --thumbnail SIZE INPUT OUTPUT: a small PNG preview of one .til file for a file manager.
// File managers run it on every file of a folder they show, so a hostile file must fail quickly and
// cheaply: a picture of more than kThumbnailMaxPixels pixels is refused before it is decoded, and
// the output appears whole or not at all. An output file that exists already (a thumbnail service
// makes it, runs the thumbnailer and reads the picture through the descriptor it holds) is
// written into, so that very file holds the picture; on failure it keeps what it held.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "til/pixel_sink.h"  // kThumbnailMaxPixels
#include "til/til_kind.h"

// Decodes `input` as tilconv converts it (the numbered palette file looked for beside it, rows
// placed in `alignMode`) and writes its area-averaged downscale, no larger than `size` on its
// longer side, to `output` as an RGB PNG (RGBA for a sprite whose rows leave cells uncovered:
// those are transparent). Returns the exit status; a failure is printed to `err`
// and leaves no new file at `output`, and an existing one as it was.
int RunThumbnail(std::uint32_t size, const std::string& input, const std::string& output,
                 RowAlign alignMode, std::FILE* err);
