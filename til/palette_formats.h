// The palette in the formats of other programs: the GIMP palette (.gpl), the JASC-PAL file (.pal)
// and the Adobe colour table (.act), written from and read into the 256 colours of a palette, and
// the palette file (.spl) made again from 256 colours. Reading is strict: exactly 256 entries,
// each value from 0 to 255, and the first line or byte that is wrong is named.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "til/palette.h"
#include "til/status.h"
#include "til/til_image.h"

// A palette's 256 colours, in index order.
using PaletteColours = std::array<Rgb, 256>;

enum class PaletteFormat {
    Gimp,   // GIMP palette: text, "GIMP Palette", then "R G B name" lines
    Jasc,   // JASC-PAL: text, "JASC-PAL", "0100", the count, then "R G B" lines
    Adobe,  // Adobe colour table: 768 bytes of red, green, blue (772 with a count)
    Png,    // a PNG picture's own palette (PLTE)
};

// The length of a palette file's block: 8 bytes that are not read, then the 1024 entry bytes.
constexpr std::size_t kPaletteFileBytes = kPaletteBlockSkip + kPaletteBytes;

// The colours of a palette's entries (the fourth bytes left out).
PaletteColours ColoursOf(const Palette& palette);

// The GIMP palette of `colours`, named `name` (control characters become spaces), 16 columns, each
// entry named by its index.
std::string GimpPaletteText(const PaletteColours& colours, std::string_view name);
// The JASC-PAL file of `colours`.
std::string JascPaletteText(const PaletteColours& colours);
// The Adobe colour table of `colours`: 768 bytes.
std::string AdobeColourTable(const PaletteColours& colours);

// The format of a palette file by what it starts with ("GIMP Palette", "JASC-PAL", the PNG
// signature), else by its name's ending (.gpl, .pal, .act, .png, in any case); nothing when
// neither tells.
std::optional<PaletteFormat> PaletteFormatOf(std::string_view bytes, std::string_view name);

// The colours of a GIMP palette, a JASC-PAL file or an Adobe colour table. A failure names the
// line (text) or byte (the colour table) that is wrong: an entry that is not three whole numbers,
// a value past 255, more than 256 entries, or fewer.
Result<PaletteColours> ParsePaletteText(PaletteFormat format, std::string_view bytes);

// The colours of a palette file (.spl, pal.*): the entries of its block. Refused when the file is
// shorter than a block.
Result<PaletteColours> PaletteFileColours(std::string_view bytes);

// A palette file of `colours`: the block of 1032 bytes. The bytes that readers skip (the block's
// first 8, each entry's fourth byte, and anything after the block) are those of `like`, an
// existing palette file, where it has them, else 0.
std::string PaletteFileOf(const PaletteColours& colours, std::string_view like = {});
