// The command line of tilconv: what it asks for, read from the arguments without a shell, and
// the texts of --help, --version and the usage line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "til/til_kind.h"

// Pictures (tga, png), .til files again (til), a palette written out (gpl, pal, act, swatch) or a
// palette file made again (spl).
enum class OutputFormat { Tga, Png, Til, Gpl, Jasc, Act, Swatch, Spl };

struct Options {
    std::optional<std::string> outputDir;  // none: each result beside its input
    // -O: the one input's output file; "-" is standard output.
    std::optional<std::string> outputFile;
    OutputFormat format = OutputFormat::Tga;
    RowAlign alignMode = RowAlign::Offset;  // row alignment of type-3 files
    bool alignGiven = false;                // -a was given (else -f til takes a PNG's own record)
    std::optional<std::string> palette;     // the palette file used for every paletted file
    bool info = false;                      // print the reports instead of converting
    int jobs = 0;                           // files converted at once; 0: the number of cores
    bool quiet = false;                     // no progress line
    bool recursive = false;                 // folders given are searched for .til files
    bool sync = false;                      // the outputs are on the disk before a successful exit
    bool noClobber = false;                 // an output that exists already is kept, not replaced
    bool transparent = false;               // PNG: cells no row covers become transparent
    bool json = false;                      // with `info`: one JSON object a file
    // A thumbnail no larger than this on its longer side, of files[0] into files[1].
    std::optional<std::uint32_t> thumbnail;
    std::vector<std::string> files;

    // -f til: pictures (PNG, TGA) back into .til files.
    // The original every picture is imported against; -f spl: the palette file whose skipped
    // bytes the new palette files keep.
    std::optional<std::string> like;
    std::optional<std::string> likeDir;  // a folder of originals, at the pictures' relative paths
    std::optional<TilKind> kind;         // a new picture
    std::optional<std::int32_t> paletteNumber;  // --kind sprite-spl: the palette file N + 1
    bool nearest = false;                       // colours not in the palette take the nearest
    std::optional<int> alphaThreshold;          // alpha at or above it counts as covered
    bool dryRun = false;                        // read, map and check; write nothing
};

struct ParsedCommandLine {
    enum class Action {
        Run,      // convert (or report on) `options.files`
        Help,     // print HelpText() and succeed
        Version,  // print VersionText() and succeed
        Misuse,   // print `error` and UsageLine() and fail with status 2
    };
    Action action = Action::Run;
    Options options;
    std::string error;
};

// Reads the arguments after the program name. Short options may be bundled ("-qi") and take
// their value attached or as the next argument ("-otmp", "-o tmp"); long ones take it after "="
// or as the next argument. "--" ends the options; a lone "-" is a file name (standard input).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The file name that stands for standard input (as an input) or standard output (as -O's).
inline constexpr char kStandardStream[] = "-";

// The most jobs a command line may ask for.
constexpr int kMaxJobs = 256;

// How the name of a format's output ends: its extension with the dot (".tga"), or for the swatch
// "-palette.png" (knight.til gives knight-palette.png).
const char* OutputEnding(OutputFormat format);

const char* UsageLine();
std::string HelpText();
std::string VersionText();
