// Palettes read from other programs' files, for making a palette file (.spl) again: a GIMP palette,
// a JASC-PAL file, an Adobe colour table, or an indexed PNG's own palette (the swatch among them),
// each with exactly 256 entries. Also the palettes of the game's own files, for writing them out.
#pragma once

#include <optional>
#include <string>

#include "til/palette_formats.h"
#include "til/status.h"

// The whole of a regular file of at most kMaxPaletteFileBytes; a longer one is refused before it
// is read.
Result<std::string> ReadPaletteFileBytes(const std::string& path);

// The 256 colours of the palette in `path`, told by its content and name (PaletteFormatOf); a file
// of no palette format is refused with the formats that are read. The reason names the line or
// byte that is wrong.
Result<PaletteColours> ReadForeignPalette(const std::string& path);

// The palette of an indexed PNG held in `bytes`: its PLTE chunk, which must hold 256 entries.
Result<PaletteColours> PngPaletteColours(const std::string& bytes);
