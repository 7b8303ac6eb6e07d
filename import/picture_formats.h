// The picture formats the import reads, each one entry: how a file is recognised, the size its
// header announces, and how its rows are read. The dispatcher (import/picture.cpp) walks the
// entries in order; each reader defines its own entry, so readers know nothing of the dispatcher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "import/picture.h"
#include "til/status.h"

struct PictureFormat {
    const char* name;
    // Whether a file is of this format, from its first bytes (`got` of up to 8) and its name.
    bool (*sniff)(const std::uint8_t* head, std::size_t got, const std::string& path);
    // The size the file's header announces, read before any pixel; false when it cannot be told.
    // The file is left at its start.
    bool (*announced)(std::FILE* file, PictureSize* size);
    // Reads the file's rows into `rows`: a picture of more than `maxPixels` pixels is refused from
    // its header.
    Status (*read)(std::FILE* file, std::uint64_t maxPixels, PictureRows& rows);
};

extern const PictureFormat kPngFormat;
extern const PictureFormat kTgaFormat;

// The picture a format's rows make, held whole; what a file that ends early or is refused on the
// way costs is what it held until then.
PictureRead CollectPicture(const PictureFormat& format, std::FILE* file, std::uint64_t maxPixels);
