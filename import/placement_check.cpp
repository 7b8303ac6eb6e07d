/*
 * Compares a picture cell by cell with its template as the viewer would show it under the target's
 * alignment, upright. When they differ, it counts the differences again under each other
 * placement: upside down, and, for row-record templates only, the other two alignments. A
 * placement that shows far fewer differences becomes a Refused status that says how to import the
 * picture. The same template code works on a whole Picture (WholeCells) or on the import's kept
 * cells (KeptCells). Row-record templates are laid out one row at a time by PlaceRow into a reused
 * PlacedRow; other kinds compare against tmpl.cells or tmpl.pixels16 directly.
 */
#include "import/placement_check.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "import/import_picture.h"
#include "til/decoders.h"
#include "til/til_header.h"

namespace {

// Why a picture that shows its original only under `better` is not imported, and how to import
// it.
std::string RefusalFor(const Picture& picture, const TilTemplate& tmpl, RowAlign alignMode,
                       const Placement& better) {
    // The better alignment, spelled as the -a option the user would give.
    const std::string align = "-a " + std::string(AlignName(better.alignMode));
    if (!better.upsideDown) {
        // exportedAlignment is optional: when the PNG recorded no alignment the comparison is
        // false, and the general "matches only with" reason is given.
        if (picture.exportedAlignment == better.alignMode) {
            return "exported with " + align + "; import with " + align;
        }
        return "the picture matches its original only with " + align + "; import with " + align;
    }
    std::string why = "the picture matches its original only upside down";
    // The alignment is named only for row-record templates whose better alignment differs from the
    // target's; a flip under the same alignment names only the flip.
    if (HasRows(tmpl.kind) && better.alignMode != alignMode) why += " and with " + align;
    if (picture.bottomUpFile) {
        return why +
               ": its TGA header says the bottom row is stored first, but the top row is (as "
               "ImageMagick 6 writes TGA files); save it as PNG "
               "(ImageMagick reads its own TGA files the right way up: convert IN.tga OUT.png) "
               "and import that";
    }
    return why + "; turn it over and import that";
}

// One row of the template as the viewer shows it under one alignment.
struct PlacedRow {
    // Both are imgX wide and reused for every row: covered is 1 where the record reaches x, and
    // index is the palette index shown there.
    std::vector<std::uint8_t> covered;
    std::vector<std::uint8_t> index;
};

void PlaceRow(const TilTemplate& tmpl, std::uint32_t y, RowAlign alignMode, PlacedRow& row) {
    // Only covered is cleared; index keeps the previous row's values, but it is read only where
    // covered is 1.
    std::fill(row.covered.begin(), row.covered.end(), 0);
    // The record's indices are read where the template keeps them; those the file does not hold
    // read as 0.
    const TemplateRow& record = tmpl.rows[y];
    const std::uint32_t length = tmpl.RecordLength(y);
    // The record's first x under this alignment may be negative or past imgX; cells outside the
    // picture are skipped.
    const std::int64_t start =
        RowStart(alignMode, tmpl.imgX, record.startFromRight, record.storedCount);
    for (std::uint32_t k = 0; k < length; ++k) {
        const std::int64_t x = start + static_cast<std::int64_t>(k);
        if (x < 0 || x >= tmpl.imgX) continue;
        row.covered[x] = 1;
        // Cells beyond what the file holds read as 0: with a length of 10 and `held` of 6, k from
        // 6 to 9 gives index 0.
        row.index[x] = k < record.held ? tmpl.recordBytes[record.at + k] : 0;
    }
}

// A picture held whole, read as the check reads cells.
struct WholeCells {
    const Picture& picture;
    // An alpha of 128 or more counts as opaque.
    bool Shown(std::uint64_t i) const { return picture.AlphaAt(i) >= 128; }
    bool Shows(std::uint64_t i, Rgb colour) const { return picture.ColourAt(i) == colour; }
    // Direct16 templates are compared by 16-bit value, so colours that differ only below RGB565
    // precision still agree.
    std::uint16_t Value16(std::uint64_t i) const { return Rgb565(picture.ColourAt(i)); }
};

// Cells as the import keeps them.
struct KeptCells {
    const PictureCells& cells;
    bool Shown(std::uint64_t i) const { return cells.shown(i); }
    bool Shows(std::uint64_t i, Rgb colour) const { return cells.shows(i, colour); }
    std::uint16_t Value16(std::uint64_t i) const { return cells.value16(i); }
};

// The cells of the picture that do not show the template placed so, counted up to `limit`.
template <typename Cells>
std::uint64_t Differences(const Cells& picture, const TilTemplate& tmpl, const Palette& palette,
                          RowAlign alignMode, bool upsideDown, std::uint64_t limit) {
    const bool rows = HasRows(tmpl.kind);
    const bool direct = tmpl.kind == TilKind::Direct16;
    // The colour an uncovered cell may show and still agree.
    const Rgb uncovered = PaletteColour(palette, 0);
    PlacedRow row{std::vector<std::uint8_t>(tmpl.imgX), std::vector<std::uint8_t>(tmpl.imgX)};
    std::uint64_t differences = 0;
    for (std::uint32_t y = 0; y < tmpl.imgY; ++y) {
        // When the template is turned over, picture row y is compared with template row imgY-1-y;
        // the picture is always read in its own order.
        const std::uint32_t from = upsideDown ? tmpl.imgY - 1 - y : y;
        if (rows) PlaceRow(tmpl, from, alignMode, row);
        const std::uint64_t base = std::uint64_t{y} * tmpl.imgX;
        const std::uint64_t templateBase = std::uint64_t{from} * tmpl.imgX;
        for (std::uint32_t x = 0; x < tmpl.imgX; ++x) {
            const std::uint64_t i = base + x;
            const bool opaque = picture.Shown(i);
            bool agrees = false;
            // An uncovered cell agrees when it is transparent or shows palette entry 0.
            if (rows && row.covered[x] == 0) {
                agrees = !opaque || picture.Shows(i, uncovered);
            } else if (direct) {
                // A covered cell must be opaque and show the template's value.
                agrees = opaque && picture.Value16(i) == tmpl.pixels16[templateBase + x];
            } else {
                const std::uint8_t index = rows ? row.index[x] : tmpl.cells[templateBase + x];
                agrees = opaque && picture.Shows(i, PaletteColour(palette, index));
            }
            // Counting stops at `limit`, so a hopeless placement costs no more than the best found
            // so far; a result of `limit` or more means the placement is not better.
            if (!agrees && ++differences >= limit) return differences;
        }
    }
    return differences;
}

template <typename Cells>
std::optional<Placement> BetterPlacementOf(const Cells& picture, const Picture& head,
                                           const TilTemplate& tmpl, const Palette& palette,
                                           RowAlign alignMode) {
    // A picture of another size, or an empty template, is not checked.
    if (head.width != tmpl.imgX || head.height != tmpl.imgY || tmpl.CellCount() == 0) {
        return std::nullopt;
    }
    // The count for the placement about to be used is taken in full, with no limit.
    const std::uint64_t asPlaced = Differences(picture, tmpl, palette, alignMode, false,
                                               std::numeric_limits<std::uint64_t>::max());
    if (asPlaced == 0) return std::nullopt;
    std::vector<Placement> others;
    const bool rows = HasRows(tmpl.kind);
    // For templates without rows only the flip under the target's alignment is tried; for
    // row-record templates five placements are tried: three alignments times two orientations,
    // minus the current upright one.
    for (RowAlign mode : {RowAlign::Left, RowAlign::Offset, RowAlign::Right}) {
        if (!rows && mode != alignMode) continue;
        for (bool upsideDown : {false, true}) {
            if (mode == alignMode && !upsideDown) continue;
            others.push_back({mode, upsideDown});
        }
    }
    std::optional<Placement> best;
    // At most a quarter of the differences: counting stops there.
    std::uint64_t fewest = (asPlaced + 3) / 4;
    for (const Placement& other : others) {
        const std::uint64_t count =
            Differences(picture, tmpl, palette, other.alignMode, other.upsideDown, fewest);
        if (count < fewest) {
            fewest = count;
            best = other;
        }
    }
    return best;
}

Status RefusalOf(const Picture& head, const std::optional<Placement>& better,
                 const ImportTarget& target) {
    // No better placement means the picture is imported as placed.
    if (!better) return Status::Ok();
    return Status::Failure(RefusalFor(head, *target.tmpl, target.alignMode, *better),
                           StatusCode::Refused);
}

}  // namespace

std::optional<Placement> BetterPlacement(const Picture& picture, const TilTemplate& tmpl,
                                         const Palette& palette, RowAlign alignMode) {
    // The whole picture serves both as the cells and as the head that gives the size.
    return BetterPlacementOf(WholeCells{picture}, picture, tmpl, palette, alignMode);
}

Status PlacementRefusal(const Picture& picture, const ImportTarget& target) {
    // A target without a template has nothing to compare against.
    if (target.tmpl == nullptr) return Status::Ok();
    return RefusalOf(
        picture, BetterPlacement(picture, *target.tmpl, target.palette, target.alignMode), target);
}

Status PlacementRefusal(const Picture& head, const PictureCells& cells,
                        const ImportTarget& target) {
    if (target.tmpl == nullptr) return Status::Ok();
    // The same search, read through the import's kept cells instead of a whole picture.
    return RefusalOf(
        head,
        BetterPlacementOf(KeptCells{cells}, head, *target.tmpl, target.palette, target.alignMode),
        target);
}
