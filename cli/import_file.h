// One picture of a `tilconv -f til` run: read, matched against its original (or made into a new
// file of the kind asked for), encoded, and written whole or not at all; or, for a dry run, only
// checked. Nothing is shared with other files, so any number of them run at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/convert.h"
#include "cli/memory_budget.h"
#include "import/import_picture.h"
#include "til/progress.h"

struct ImportRequest {
    std::string input;
    std::string output;
    std::optional<std::string> original;  // the template; none: a new picture of `kind`
    std::string kind;                     // paletted, rgb565, sprite or sprite-spl
    std::optional<std::string> palette;   // -p: the colours the picture is matched against
    std::int32_t paletteNumber = 0;       // sprite-spl
    int alignMode = 1;                    // the alignment the picture was exported with
    // Whether -a gave alignMode; if not, the alignment a PNG records (tilconv -f png) is taken.
    bool alignGiven = false;
    ImportSettings settings;
    bool dryRun = false;
    // When given, the file holds its estimated memory from the budget while it is imported.
    MemoryBudget* budget = nullptr;
};

// Imports one picture. On success `report` holds what the user is told on standard output (for a
// dry run, what would change; otherwise the pixels moved, the cells filled, the alpha decided),
// possibly empty.
FileOutcome ImportFile(const ImportRequest& request, Progress& progress);

// The original of `input` for --like-dir: in `likeDir` joined with `relative` (the folder the
// picture lies in below the folder it was found in), the file named as the picture with the
// extension ".til" in any case. None when there is no such file.
std::optional<std::string> OriginalInFolder(const std::string& likeDir, const std::string& relative,
                                            const std::string& input);
