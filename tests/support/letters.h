// The tests' picture drawn with letters: R red (index 1), B blue (index 2), G green (index 3), any
// other letter entry 0 (the "uncovered" colour). The standard one is seven by five, red in the
// top-left corner, one entry-0 pixel in the middle and one green pixel bottom-right: a swapped
// channel, a flipped row or a mirrored column all change every output made from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using LetterRows = std::vector<std::string>;

// The 7 x 5 picture, top row first.
const LetterRows& Letters7x5();

// The palette index a letter stands for.
std::uint8_t LetterIndex(char letter);

// The indices of a letter picture, row by row (top row first).
std::vector<std::uint8_t> LetterIndices(const LetterRows& rows = Letters7x5());
