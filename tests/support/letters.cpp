/*
 * Holds the tests' seven-by-five letter picture and turns its letters into palette indices, row by
 * row, so a test can compare decoded pixels against it.
 */
#include "support/letters.h"

const LetterRows& Letters7x5() {
    static const LetterRows rows = {
        "RRBBBBB",  //
        "RBBBBBB",  //
        "BBBKBBB",  //
        "BBBBBBB",  //
        "BBBBBBG",
    };
    return rows;
}

std::uint8_t LetterIndex(char letter) {
    switch (letter) {
        case 'R':
            return 1;
        case 'B':
            return 2;
        case 'G':
            return 3;
        default:
            // Any other letter, the middle 'K' included, maps to entry 0.
            return 0;
    }
}

std::vector<std::uint8_t> LetterIndices(const LetterRows& rows) {
    std::vector<std::uint8_t> indices;
    for (const std::string& row : rows) {
        for (char letter : row) indices.push_back(LetterIndex(letter));
    }
    return indices;
}
