// A picture read from a PNG or TGA file, as the import needs it: either palette indices with the
// file's own palette (an indexed PNG keeps its indices, so a palette that equals the target's keeps
// them as they are), or red, green, blue and alpha for every pixel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "til/caps.h"
#include "til/palette.h"
#include "til/status.h"
#include "til/til_kind.h"

// A picture's width and height, as its header announces them or as it was read.
struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool indexed = false;
    std::vector<std::uint8_t> indices;  // indexed: one palette index a pixel, rows from the top
    std::vector<Rgb> paletteColours;    // indexed: the file's palette (1 to 256 entries)
    std::vector<std::uint8_t>
        paletteAlpha;  // indexed: alpha of the first entries (tRNS); 255 after
    // indexed: each pixel's own alpha (an editor's indexed layer with an alpha channel); when
    // present it decides instead of paletteAlpha
    std::vector<std::uint8_t> pixelAlpha;
    std::vector<std::uint8_t> rgba;  // otherwise: red, green, blue, alpha a pixel
    // How tilconv exported it, from the text chunks of its PNG: the alignment its rows were placed
    // in (a row-record picture) and the name of its .til file; nothing when the file does not say.
    std::optional<RowAlign> exportedAlignment;
    std::string exportedFrom;
    // A TGA file whose header says its rows are stored from the bottom up.
    bool bottomUpFile = false;

    std::uint64_t PixelCount() const { return std::uint64_t{width} * height; }
    Rgb ColourAt(std::uint64_t i) const {
        if (indexed) return paletteColours[indices[i]];
        return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
    }
    std::uint8_t AlphaAt(std::uint64_t i) const {
        if (indexed && !pixelAlpha.empty()) return pixelAlpha[i];
        if (indexed) return indices[i] < paletteAlpha.size() ? paletteAlpha[indices[i]] : 255;
        return rgba[4 * i + 3];
    }
};

// A picture, or why it could not be read.
using PictureRead = Result<Picture>;

// Where a reader hands the rows it reads, as each is complete, so that what it holds is a row at a
// time. Begin comes first, with the picture's size, kind, palette and what the file says of its
// export (its pixels empty); then each row once, `y` counted from the top, in the order the file
// stores them (bottom row first for a TGA file stored bottom-up). A failure from either ends the
// read with that status.
class PictureRows {
  public:
    virtual ~PictureRows() = default;
    virtual Status Begin(const Picture& head) = 0;
    // `pixels`: the row's palette indices (an indexed picture) or its red, green, blue and alpha.
    virtual Status Row(std::uint32_t y, const std::uint8_t* pixels) = 0;
};

// "the picture has more than 2^28 pixels", for a cap of 2^28 (or the number, for another cap).
inline std::string TooManyPixels(std::uint64_t maxPixels) {
    const std::string cap =
        maxPixels == kMaxImportPixels ? std::string("2^28") : std::to_string(maxPixels);
    return "the picture has more than " + cap + " pixels";
}

// Reads a PNG file (any colour type and bit depth; 16-bit channels keep their high byte, grey
// becomes red = green = blue, gamma and text chunks are ignored) with libpng.
// `maxPixels` lowers the cap (the fuzz targets keep each input small).
PictureRead ReadPngPicture(std::FILE* file, std::uint64_t maxPixels = kMaxImportPixels);

// Reads a TGA file (uncompressed or run-length, true-colour, grey or colour-mapped, either origin;
// a width or height of 0 is the empty picture). A file that ends before its pixels do is refused.
PictureRead ReadTgaPicture(std::FILE* file, std::uint64_t maxPixels = kMaxImportPixels);

// Reads `path` by what it holds, as ReadPictureFile does, handing its rows to `rows`.
Status ReadPictureRows(const std::string& path, PictureRows& rows,
                       std::uint64_t maxPixels = kMaxImportPixels);

// Reads `path` by what it holds: the PNG signature makes it a PNG; otherwise a name ending in
// ".tga" (in any case) makes it a TGA file; anything else is refused.
PictureRead ReadPictureFile(const std::string& path);

// The number of pixels a PNG or TGA file's header announces (0 when it cannot be told), read
// before any pixel is: what a batch reserves from its memory budget for the file.
std::uint64_t AnnouncedPixels(const std::string& path);

// The size a PNG or TGA file's header announces; nothing when it cannot be told.
std::optional<PictureSize> AnnouncedSize(const std::string& path);

// Whether a file name ends in ".png" or ".tga", in any case: the pictures a folder import takes.
bool HasPictureExtension(const std::string& name);
