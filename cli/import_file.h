// One picture of a `tilconv -f til` run: read, matched against its original (or made into a new
// file of the kind asked for), encoded, and written whole or not at all; or, for a dry run, only
// checked. Nothing is shared with other files, so any number of them run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/convert.h"
#include "cli/memory_budget.h"
#include "import/import_picture.h"
#include "til/progress.h"
#include "til/til_kind.h"

struct ImportRequest {
    std::string input;
    std::string output;
    // How the input and the output are named to the user; empty: by their paths.
    std::string inputName;
    std::string outputName;
    // The output is standard output's copy: no palette file goes beside it.
    bool outputIsStream = false;
    std::optional<std::string> original;  // the template; none: a new picture of `kind`
    TilKind kind = TilKind::Paletted8;
    std::optional<std::string> palette;     // -p: the colours the picture is matched against
    std::int32_t paletteNumber = 0;         // sprite-spl
    RowAlign alignMode = RowAlign::Offset;  // the alignment the picture was exported with
    // Whether -a gave alignMode; if not, the alignment a PNG records (tilconv -f png) is taken.
    bool alignGiven = false;
    ImportSettings settings;
    bool dryRun = false;
    // When given, the file holds its estimated memory from the budget while it is imported.
    MemoryBudget* budget = nullptr;
    // When given, runs once the file is made in memory, right before its output is; a reason it
    // gives fails the file and nothing is written (the run makes an output folder here).
    std::function<std::string()> beforeWriting;

    const std::string& InputName() const { return inputName.empty() ? input : inputName; }
    const std::string& OutputName() const { return outputName.empty() ? output : outputName; }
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
