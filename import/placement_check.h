// Whether a picture shows its original as the import is about to place it, or far better under
// another alignment or upside down: a picture exported with another -a, or a TGA file whose
// header says bottom-up but which holds its top row first, would otherwise be imported skewed or
// flipped without a word.
#pragma once

#include <optional>
#include <string>

#include "import/import_picture.h"
#include "import/picture.h"
#include "import/til_template.h"
#include "til/palette.h"
#include "til/status.h"
#include "til/til_kind.h"

struct Placement {
    RowAlign alignMode = RowAlign::Offset;
    bool upsideDown = false;
};

// The placement under which `picture` shows `tmpl` (its rows placed by their records; `palette`:
// the colours of its indices) with at most a quarter of the differences it shows under
// `alignMode` upright; nothing when it shows it exactly under `alignMode`, or no placement does
// so much better (an edit changes every placement alike). A cell agrees when a covered cell shows
// its colour, and an uncovered one is transparent or shows entry 0. Only for a picture of the
// template's size. Alignments are tried for row-record templates only.
std::optional<Placement> BetterPlacement(const Picture& picture, const TilTemplate& tmpl,
                                         const Palette& palette, RowAlign alignMode);

// PlacementRefusal for a picture whose cells are known only as `cells`; `head` gives its size and
// what its file says (its export's alignment, a TGA's stored order).
Status PlacementRefusal(const Picture& head, const PictureCells& cells, const ImportTarget& target);

// Why `picture` is not imported against its target's template as the target places it, and how to
// import it ("exported with -a left; import with -a left", or that it is upside down), when it
// shows the template far better under another placement (BetterPlacement, with the target's
// palette and alignment), as a Refused status; Ok when it does not, and for a target without a
// template.
Status PlacementRefusal(const Picture& picture, const ImportTarget& target);
