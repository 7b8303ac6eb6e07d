// tilconv --info --json: one JSON object a file, on one line, for scripts that sort through the
// files of a game.
#pragma once

#include <optional>
#include <string>

#include "cli/memory_budget.h"
#include "til/til_kind.h"

struct InfoJsonRequest {
    std::string input;
    RowAlign alignMode =
        RowAlign::Offset;                // row placement for the clipped-row count and the decode
    std::optional<std::string> palette;  // the palette file the decode would use, as for converting
    MemoryBudget* budget = nullptr;
};

struct InfoJsonLine {
    bool opened = false;  // false: the object is {"file", "error"}
    std::string line;     // the object, ending in a newline
};

// For a file that opens: "file", "size", "type", "sub" (null for a type without a decoder),
// "width", "height", "palette_file" (the numbered palette file a type-3 sub-0 file needs, else
// null), "palette" (a paletted kind's 256 entries as "#rrggbb" in index order, from its own block,
// its numbered palette file or the palette file given; null for the 16-bit kind or a palette that
// cannot be read), "decodes" and, when it does not, "decode_error". A type-3 file adds "align",
// "rows_past_end" (records that start at or past the end of the file), "anchored_rows" and
// "clipped_rows" (rows reaching left of column 0 or past the right edge in that alignment).
// A file that cannot be opened gives {"file": ..., "error": ...}. Names and texts that are not
// UTF-8 have each bad byte replaced by U+FFFD.
InfoJsonLine InfoJson(const InfoJsonRequest& request);

// The object of a file that was never reached (say a folder that could not be read).
std::string InfoJsonFailure(const std::string& input, const std::string& error);
