// Whether a picture shows its original as the import is about to place it, or far better under
// another alignment or upside down: a picture exported with another -a, or a TGA file whose
// header says bottom-up but which holds its top row first, would otherwise be imported skewed or
// flipped without a word.
#pragma once

#include <optional>

#include "import/picture.h"
#include "import/til_template.h"
#include "til/palette.h"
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
