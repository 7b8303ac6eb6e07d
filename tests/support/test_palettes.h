// The palettes of the tests' fixtures, in one place: the C++ tests, and the files tilgen writes
// for the plugin, Python and fuzz tests (tests/support/fixture_sets.h), use these.
#pragma once

#include "til/til_image.h"

// A palette whose 256 entries all have different colours: entry i is (i, 255 - i, (i * 37 + 11) %
// 256), and every fourth byte holds 0xA5 (it is never read, so it must not matter).
Palette DistinctPalette();

// DistinctPalette read backwards: its colours differ from DistinctPalette's at every index, so a
// picture shows which of the two it was drawn with.
Palette ReversedPalette();

// A palette with colours twice: entries 9 and 5 are the same colour, as are 33 and 17, so a writer
// that picks an index by colour alone picks wrongly. Red rises with the index, green falls, blue
// is a third pattern, and the fourth bytes vary; `seed` gives another palette of the same shape.
Palette DuplicatesPalette(int seed);
