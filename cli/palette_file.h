// tilconv's palette conversions: a palette out of the game's files into the formats of other
// programs (-f gpl, pal, act, swatch), and a palette file made again from any of them (-f spl).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/convert.h"
#include "cli/options.h"
#include "til/palette_formats.h"
#include "til/status.h"

// Whether a format writes a palette rather than a picture.
bool IsPaletteFormat(OutputFormat format);

// The colours of `input`'s palette: a .til file's own palette block, or for a sprite whose palette
// lies outside it its numbered palette file beside it; any other file is read as a palette file
// (.spl, pal.*). `palette` (-p), when given, is the palette of every paletted .til file, as the
// viewer's "Set pall..." would make it. `folder` is where a numbered palette file is looked for.
Result<PaletteColours> PaletteOfInput(const std::string& input, const std::string& folder,
                                      const std::optional<std::string>& palette);

struct PaletteRequest {
    std::string input;
    std::string name;  // what the palette is called in a GIMP palette (the input's name)
    std::string output;
    OutputFormat format = OutputFormat::Gpl;
    std::string folder;                  // where a numbered palette file is looked for
    std::optional<std::string> palette;  // -p
    std::optional<std::string> like;     // -f spl: the palette file whose skipped bytes are kept
    bool dryRun = false;
    // As ConvertRequest's: runs right before the output is made; a reason fails the file.
    std::function<std::string()> beforeWriting;
};

// One file of a palette conversion, written whole or not at all.
FileOutcome ConvertPalette(const PaletteRequest& request);
