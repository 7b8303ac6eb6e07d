// A sprite whose colours lie in a numbered palette file shows only with that file beside it: a
// writer that puts such a sprite into another folder puts the palette file there too. tilconv's
// import and the GIMP plug-in's export both copy it through this, each telling its user in its own
// words what became of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What lies at the place a palette file would be copied to.
enum class PaletteFileThere {
    Nothing,    // no file of that name: it may be copied
    Same,       // a file holding exactly these bytes: nothing to do
    Different,  // another file of that name (or a folder, a link elsewhere): it is never replaced
};

// What `to` holds, compared with `bytes`.
PaletteFileThere PaletteFileAt(const std::string& to, std::span<const std::uint8_t> bytes);

// The longest palette file copied: a palette file is 1032 bytes, anything much longer is not one.
inline constexpr std::size_t kLongestPaletteFile = 64 * 1024;

// The bytes of the palette file at `from`; false when it cannot be read or is longer than
// kLongestPaletteFile.
bool ReadPaletteFileBytes(const std::string& from, std::vector<std::uint8_t>* bytes);

enum class PaletteCopy {
    Copied,     // `to` holds the bytes now
    Present,    // `to` held them already
    Different,  // `to` is another file, kept as it was
    Failed,     // `to` could not be written (the errno is in `error`); nothing was left there
};
struct PaletteCopyOutcome {
    PaletteCopy what = PaletteCopy::Failed;
    int error = 0;
};

// Puts a palette file's `bytes` at `to`, whole or not at all, unless something is there already:
// a different file of that name is never replaced.
PaletteCopyOutcome CopyPaletteFile(std::span<const std::uint8_t> bytes, const std::string& to);
