// The table of malformed and hostile .til files: each row is a file, with what opening and decoding
// it must give. The codec's tests run it through "Open..." and the decoders; the format plugins'
// tests write it out (tests/plugins/write_malformed_files.cpp) and run every file through each
// plugin. Rows marked "found by fuzzing" are inputs the fuzz targets in fuzz/ turned up; the others
// are made by hand.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The message box of a decode that gets no surface ("caption|text").
constexpr char kSurfaceRefused[] = "Open file Error!!!|Can`t creating til surface!";

struct MalformedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // What Open leaves in `loaded`, and what every decoder run gives.
    int result;
    // The one message box a failed decode shows ("caption|text"), or none.
    std::string message;
    // The picture a successful decode leaves, the same in every alignment mode: rows of palette
    // indices ('0'..'9') of the paletted kinds, or the blue, green, red bytes of a 16-bit picture.
    std::vector<std::string> indices;
    std::vector<std::uint8_t> bgr;
};

inline void PrintTo(const MalformedFile& f, std::ostream* os) { *os << f.name; }

std::vector<MalformedFile> MalformedFiles();
