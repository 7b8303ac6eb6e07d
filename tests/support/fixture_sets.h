// The generated files the tests read, as sets of (name, bytes), written by one program:
//
//   tilgen --fixtures python FOLDER     the Python package's tests
//   tilgen --fixtures plugins FOLDER    the format plugins' tests
//   tilgen --seeds SEED_ROOT [SAMPLES_DIR] [--make-dir DIR]...
//                                       the fuzz targets' starting corpora, which the plugins' and
//                                       the Python package's hostile-file tests read too
//
// (tilgen FOLDER writes the shipped samples.) Every set is built with TilBuilder and the test
// palettes (support/test_palettes.h), like the C++ tests' own fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using FixtureSet = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Every kind, with anchored rows, rows clipped at either edge, empty rows, rows past the end of the
// file, duplicate palette colours, records out of order, a file cut short and an odd-sized,
// asymmetric picture, so that a swapped channel, a flipped row or a misplaced row shows; the
// palette file 42.spl that sprite_spl.til names, and sprite_spl_missing.til, whose 1000.spl is not
// there.
FixtureSet PythonFixtures();

// One or more of every kind, with odd sizes and asymmetric pictures. The sprites cover the cases
// of transparency: cells no row covers beside covered cells that use index 0, beside none that do,
// every index in use, every cell covered; rows left of column 0 and past the right edge, anchored
// rows, records stored in reverse with gaps between them. A type-3 sub-0 sprite comes with its
// numbered palette file. Heights of 3, 10 and 11 start the way a TGA file starts.
FixtureSet PluginFixtures();

// The fuzz targets' seeds, one set a target: small .til files of every kind (til_file), palette
// files (palette), PNG files of every colour type and TGA files of every layout (picture_import),
// the .til seeds behind a byte that picks the alignment (til_round_trip), and every .til seed with
// every picture seed in one input (template_import: the template's length in 4 bytes,
// little-endian, the template, then the picture), with templates that lie: a header of 16384 x
// 16384 pictures, and a sprite whose 64 rows all point at one record that claims 32767 pixels.
FixtureSet TilSeeds();
FixtureSet PaletteSeeds();
FixtureSet PictureSeeds();
FixtureSet RoundTripSeeds();
FixtureSet TemplateSeeds();
