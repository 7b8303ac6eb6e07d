// Where each input's result goes, and which inputs may not be converted because their output
// would clash with another file of the same run.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The output path of `input`: its file name with the last extension replaced by `extension`
// (knight.til gives knight.tga, abcd gives abcd.tga, .hidden gives .hidden.tga; a dot in a folder
// name is not an extension), in `outputDir` when one is given, else beside the input. An
// `extension` that starts with '-' follows the stem as it stands ("-palette.png": knight.til gives
// knight-palette.png).
std::string OutputPathFor(const std::string& input, const std::optional<std::string>& outputDir,
                          const std::string& extension);

struct PlannedOutput {
    std::string path;
    // Empty when the file may be converted; otherwise why it may not.
    std::string clash;
};

// The outputs of `inputs`, in the same order. Paths are compared after the folders are resolved
// (links followed, "." and ".." removed), so two spellings of one file are one file. The first
// input that claims an output gets it; a later input that claims the same output clashes. An
// output that is one of the inputs clashes too, so no input is ever overwritten. Every input
// given twice clashes on its second appearance.
std::vector<PlannedOutput> PlanOutputs(const std::vector<std::string>& inputs,
                                       const std::optional<std::string>& outputDir,
                                       const std::string& extension);
// The same, with a folder of its own for each input (none: beside the input).
std::vector<PlannedOutput> PlanOutputs(const std::vector<std::string>& inputs,
                                       const std::vector<std::optional<std::string>>& outputDirs,
                                       const std::string& extension);

// A text that holds file names, made safe to print on one line of a terminal: control characters
// (a newline in a name, an escape sequence) are shown as \xHH and a backslash as "\\".
std::string PrintableText(const std::string& text);
