// What the Python module reads from a .til file: its header alone, or the whole decoded picture,
// as plain values that the bindings hand to Python without knowing the codec's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "til/caps.h"
#include "til/pixel_sink.h"
#include "til/til_header.h"
#include "til/til_image.h"

// Why a read failed. Each becomes its own Python exception.
enum class ReadFault {
    None,
    Unsupported,     // a type without a decoder, or a file that is no .til file at all
    TooLarge,        // more pixels than kScriptMaxPixels
    PaletteMissing,  // the palette file of a type-3 sub-0 file cannot be opened
    CannotOpen,      // the .til file or a palette file named by the caller cannot be opened
    Failed,          // the decoder refused (no memory for the picture)
};

struct ReadError {
    ReadFault fault = ReadFault::None;
    std::string reason;
    std::string path;     // the file that could not be opened, when one could not
    int errorNumber = 0;  // the system's error number for CannotOpen
};

// The header as the module states it: the codec's header values and the file's length.
struct TilHeaderValues {
    TilHeaderFacts facts;
    std::uint64_t fileSize = 0;
};

// Where a type-3 sub-0 file finds its palette, and whether another palette replaces the file's
// own (as the viewer's "Set pall..." and tilconv -p do).
struct PaletteChoice {
    // The folder a numbered palette file is looked for in; none: it is not looked for. Only
    // DecodeBytes reads it: DecodePath looks beside the file.
    std::optional<std::string> folder;
    // A palette file's bytes (8 bytes that are not read, then the 1024 entry bytes) used for
    // every paletted kind.
    std::optional<std::vector<std::uint8_t>> given;
};

struct DecodedTil {
    TilHeaderValues header;
    RowAlign alignMode = RowAlign::Offset;
    bool hasPalette = false;  // false for the 16-bit kind
    Palette palette{};
    std::string paletteFile;  // the palette file read, when one was
    // imgX x imgY palette indices, or imgX x imgY 16-bit values (two bytes, low byte first).
    std::vector<std::uint8_t> pixels;
    // Row-record kinds: 1 for each cell a row covers, 0 for the others; empty for type 1.
    std::vector<std::uint8_t> coverage;
    std::vector<RowPlacement> rows;  // row-record kinds only
    // Palette index 0 marks the uncovered cells exactly when some cell is uncovered and no
    // covered cell shows index 0; -1 otherwise.
    std::int32_t transparentIndex = -1;
};

// The numbered palette file's name ("%d.spl" of N + 1) of a type-3 sub-0 header; empty otherwise.
std::string NumberedPaletteName(const TilHeaderValues& header);

// Reads the header from the first bytes of a file (`size` may be less than the header: what is
// missing reads as 0). Fails for a type without a decoder and for a picture of more than
// kScriptMaxPixels pixels; nothing is allocated for the picture.
bool ReadHeaderBytes(const std::uint8_t* data, std::size_t size, TilHeaderValues* header,
                     ReadError* error);

// A "rb" stream over bytes that stay owned by the caller; an empty input reads as an empty file.
std::FILE* OpenMemoryStream(const std::uint8_t* data, std::size_t size);

// A palette file's entries from its bytes, read as a palette file is read: what the bytes do not
// hold reads as 0.
Palette PaletteFromFileBytes(const std::vector<std::uint8_t>& bytes);

// Decodes a whole .til file held in memory, or read from `path`, with the rows placed in
// `alignMode`. Safe to call without Python's interpreter lock: it touches nothing of
// Python.
bool DecodeBytes(const std::uint8_t* data, std::size_t size, const PaletteChoice& palette,
                 RowAlign alignMode, DecodedTil* out, ReadError* error);
bool DecodePath(const std::string& path, const PaletteChoice& palette, RowAlign alignMode,
                DecodedTil* out, ReadError* error);
