// One file of a run: its own image state, read, decoded and written
// as the viewer's Open, "Set pall..." and "Save..." would, or reported as Open reports it. Nothing
// is shared with other files, so any number of them can run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/memory_budget.h"
#include "cli/options.h"
#include "export/png_writer.h"
#include "til/progress.h"
#include "til/til_image.h"

struct ConvertRequest {
    std::string input;
    std::string output;
    OutputFormat format = OutputFormat::Tga;
    RowAlign alignMode = RowAlign::Offset;
    std::optional<std::string> palette;  // the file "Set pall..." would load
    // When given, the file holds its estimated memory from the budget while it is converted.
    MemoryBudget* budget = nullptr;
    PngOptions png;  // how a PNG output is written
    // When non-zero, a picture of more pixels than this is refused before anything is decoded.
    std::uint64_t maxPixels = 0;
    // `input` holds a copy of standard input: a numbered palette file is looked for in the current
    // folder, and a PNG records no name of its original.
    bool standardInput = false;
    // When given, runs once the picture is decoded, right before its output is made; a reason it
    // gives fails the file and nothing is written (the run makes an output folder here).
    std::function<std::string()> beforeWriting;
};

struct FileOutcome {
    bool ok = false;
    std::string reason;  // why the file failed
    std::string report;  // for a report request: the file half of "Info..."
};

FileOutcome FailedOutcome(std::string reason);

// Converts one file. Its output takes its name by a rename once it is whole; it reaches the disk
// when the system writes it back (a run made durable flushes all its outputs at once). `progress`
// gets the decoder's and the writer's progress messages.
FileOutcome ConvertFile(const ConvertRequest& request, Progress& progress);

// Reads and decodes `request.input` into `image` as ConvertFile does before it writes (the
// numbered palette file looked for, then `request.palette` applied). On success the image holds
// the decoded buffers that the writers read; no pixels are kept beside them. The file's
// share of `request.budget` is held in `memory` (when given) so that it outlasts the decode and
// covers the writing too; otherwise it is given back on return.
FileOutcome DecodeFile(const ConvertRequest& request, TilImage& image, Progress& progress,
                       std::optional<BudgetHold>* memory = nullptr);

// Opens `input` into `image` and reads its header and kind, as Open does (a regular file only);
// on failure the outcome says why, in the converter's words.
FileOutcome ReadInput(const std::string& input, TilImage& image);

// The report the viewer's Open writes for `input` ("Til file: ...", then the plus-sign block).
// Fails only when the file cannot be opened.
FileOutcome ReportFile(const std::string& input);

// The memory a picture of this kind and size takes while it is converted: the decoder's buffers
// and the writer's (no pixels are kept beside them). A type without a decoder (no kind) is counted
// as a row-record picture.
std::uint64_t EstimatedMemory(std::optional<TilKind> kind, std::int32_t imgX, std::int32_t imgY,
                              OutputFormat format);
