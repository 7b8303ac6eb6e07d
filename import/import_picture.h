// A picture becomes a .til file: its colours are matched against the target palette (strictly,
// unless the nearest entry is asked for), its alpha decides which cells a sprite's rows cover,
// and, against a template, every row the picture leaves as it was keeps its record byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/picture.h"
#include "import/til_template.h"
#include "til/status.h"
#include "til/til_image.h"
#include "til/til_kind.h"

// An indexed picture's own palette, its colours in entry order: what its pixels are matched
// against when no other palette is given. False, and `palette` untouched, for a picture that has
// none.
bool PictureOwnPalette(const Picture& picture, Palette& palette);

struct ImportTarget {
    TilKind kind = TilKind::Paletted8;
    // The colours the picture is matched against (paletted kinds).
    Palette palette{};
    // The palette block written into the file (kinds with their palette inside).
    Palette writtenPalette{};
    std::int32_t paletteNumber = 0;     // RowsSplPalette
    const TilTemplate* tmpl = nullptr;  // none: a new picture, rows placed for alignment 1
    // With a template: the alignment the picture was exported with (the template's rows are
    // placed so to compare, and with 0 or 2 every changed row must start at the left edge or end at
    // the right edge).
    RowAlign alignMode = RowAlign::Offset;
};

// The range of a number the import takes, for tilconv's options and the Python module's arguments
// alike, so that both refuse the same values in the same words.
struct ImportRange {
    const char* what;
    std::int64_t low;
    std::int64_t high;
    bool Holds(std::int64_t value) const { return value >= low && value <= high; }
    // "the alpha threshold must be a whole number from 1 to 255, not '256'"
    std::string Refusal(std::string_view given) const;
};
// Alpha at or above the threshold counts as covered: 0 would cover every cell, 256 none.
inline constexpr ImportRange kAlphaThresholdRange{"the alpha threshold", 1, 255};
// The palette file is named N + 1, which must itself be a 32-bit number.
inline constexpr ImportRange kPaletteNumberRange{"the palette number", 0, 2147483646};

struct ImportSettings {
    bool nearest = false;  // map colours that are not in the palette to the nearest entry
    // Alpha at or above this counts as covered, below it as uncovered; none: only 0 and 255 are
    // accepted.
    std::optional<int> alphaThreshold;
};

// A file the import made, and what it counted on the way.
struct ImportedTil {
    std::vector<std::uint8_t> bytes;
    std::uint64_t rowsChanged = 0;   // rows whose visible cells differ from the template's
    std::uint64_t movedPixels = 0;   // pixels --nearest gave another colour
    std::uint64_t filledCells = 0;   // uncovered cells between covered ones, written as index 0
    std::uint64_t partialAlpha = 0;  // pixels --alpha-threshold decided
};

// The file, or why the picture was refused (Refused) or memory ran out (NoMemory).
using ImportResult = Result<ImportedTil>;

ImportResult ImportPicture(const Picture& picture, const ImportTarget& target,
                           const ImportSettings& settings);

class Importer;

// What the placement check reads of a picture's cells (by index, rows from the top): whether a
// cell is shown (alpha at or above 128), whether it shows a colour, and its 16-bit value (for a
// 16-bit target). The import keeps these of a picture read a row at a time.
struct PictureCells {
    std::function<bool(std::uint64_t)> shown;
    std::function<bool(std::uint64_t, Rgb)> shows;
    std::function<std::uint16_t(std::uint64_t)> value16;
};

// An import fed by a reader a row at a time (ReadPictureRows): each pixel is kept as its palette
// index (or 16-bit value) and four bits as its row comes, never as its colour, so a picture costs
// about a byte and a half a pixel beside the file made. `prepare` is given the picture's size,
// kind and what it says of its export before any row, and makes the target (it may read the
// original's head, which must then outlive the import, and its body before Finish); its failure
// ends the read. Against an original, `check` (PlacementRefusal) may refuse the picture from its
// cells before the file is made.
class RowImport : public PictureRows {
  public:
    using Prepare = std::function<Status(const Picture& head, ImportTarget& target)>;
    using Check = std::function<Status(const Picture& head, const PictureCells& cells,
                                       const ImportTarget& target)>;
    RowImport(ImportSettings settings, Prepare prepare, Check check = nullptr);
    ~RowImport() override;

    Status Begin(const Picture& head) override;
    Status Row(std::uint32_t y, const std::uint8_t* pixels) override;
    // Once the reader is done: the file, or why the picture is refused.
    ImportResult Finish();
    // The picture's size and kind, once Begin has been given them.
    const Picture* Head() const;

  private:
    ImportSettings settings_;
    Prepare prepare_;
    Check check_;
    std::unique_ptr<Importer> importer_;
};

// The squared distance between two colours in RGB: the metric of --nearest.
inline int ColourDistance(Rgb a, Rgb b) {
    const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
    return r * r + g * g + bl * bl;
}

// The RGB565 value of a colour: each channel keeps its top 5, 6 and 5 bits.
constexpr std::uint16_t Rgb565(Rgb c) {
    return static_cast<std::uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}
