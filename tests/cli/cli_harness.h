// What the converter's tests share: running the tilconv program (on pipes, or on a terminal),
// the viewer driven through Open, "Set pall..." and "Save..." for the same file, a PNG reader,
// and the fixtures of every kind of .til file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/letters.h"
#include "support/png_reader.h"
#include "support/til_builder.h"

namespace cli_test {

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
    long peakKb = 0;  // the program's peak resident size (its rusage's ru_maxrss), in KiB
};

// Runs tilconv with `arguments`, standard output and standard error captured, standard input
// empty.
RunResult RunTilconv(const std::vector<std::string>& arguments);

// The same, run in `folder` (the current folder when empty).
RunResult RunTilconvIn(const std::string& folder, const std::vector<std::string>& arguments);

// The same, ended by SIGALRM (status -1) when it has not finished after `seconds`: a run that
// would wait for ever fails the test instead of stopping it.
RunResult RunTilconvAtMost(unsigned seconds, const std::vector<std::string>& arguments);

// The same, with standard output going to `stdoutPath` (say /dev/full); `out` stays empty.
RunResult RunTilconvWithStdout(const std::string& stdoutPath,
                               const std::vector<std::string>& arguments);

// How RunTilconvPiped feeds standard input and where it runs.
struct PipedRun {
    Bytes input;           // written into standard input, then it is closed
    bool endless = false;  // after `input`, zero bytes for as long as tilconv reads
    std::string folder;    // the folder it runs in; empty: the current one
    std::string tmpdir;    // TMPDIR for it; empty: as inherited
};

// Runs tilconv with standard input and standard output on pipes: `out` is every byte that came
// out of standard output, `peakKb` its peak resident size.
RunResult RunTilconvPiped(const std::vector<std::string>& arguments, const PipedRun& how);

// Runs tilconv with its standard error (and output) on a pseudo-terminal; `err` is everything the
// terminal received.
RunResult RunTilconvOnTerminal(const std::vector<std::string>& arguments);

// What the viewer does with a file: the alignment button pressed before Open, Open (the palette
// dialog, if Open asks, is cancelled), "Set pall..." with `palette` when given, then "Save..." to
// `output`.
struct ViewerOutcome {
    bool saved = false;  // `output` exists afterwards
    Bytes tga;
    std::string report;  // fileReport after Open
    std::vector<std::string> messages;
};
ViewerOutcome SaveWithViewer(const std::string& til, int alignMode,
                             const std::optional<std::string>& palette, const std::string& output);

// The picture of a 24-bit TGA file as red, green, blue triples (top row first).
struct TgaPicture {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    Bytes rgb;
};
TgaPicture ReadTga(const Bytes& file);

// The palette of the 7 x 5 letters (support/letters.h): entry 0 brown, 1 red, 2 blue, 3 green, the
// others distinct.
Palette LetterPalette();
// Another palette, for --palette: the same entries with the channels rotated.
Palette OtherPalette();
// The 7 x 5 letters as a type-1 .til file with LetterPalette inside: its top and bottom rows
// differ, and it is small enough to read in a failure message.
Bytes LettersTil();

// Every kind of .til file the viewer decodes, and a few files that fail.
struct Fixture {
    std::string name;  // file name, "knight.til"
    TilBuilder builder;
    bool converts = true;  // without --palette
};
std::vector<Fixture> EveryKind();

// Writes `fixtures` into `folder` with the palette file that type 3 sub 0 needs ("7.spl").
std::vector<std::string> WriteFixtures(const std::vector<Fixture>& fixtures,
                                       const std::string& folder);

std::string Hex(const Bytes& bytes, std::size_t from, std::size_t count);

}  // namespace cli_test
