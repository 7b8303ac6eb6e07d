// The signature test of the format plugins, and the header facts they answer without decoding.
//
// A .til file has no magic number, so a plugin claims a file by what a whole .til file must be:
//   - its 26-byte header is there;
//   - its type (u16 at 0) is 1 or 3, the two kinds that are decoded;
//   - its width and height are at least 1 (a picture a viewer can show);
//   - a palette block inside the file starts after the header (type 1) or after the row offset
//     table (type 3);
//   - when the length of the file is known, every part the kind needs lies inside it: the pixel
//     data of type 1, the row offset table of type 3, the whole palette block of a sub-1 file.
// Formats with a magic number never start with 01 00 or 03 00 (PNG, JPEG, GIF, BMP, TIFF, WebP,
// ICO, the PNM and XPM texts), and text never does. TGA has no magic number: it starts with its
// id length, its colour-map type and its image type. Without a colour map its colour-map length,
// which is where a .til width lies, is 0; with one, the second byte is 1 and the type reads 257
// or more. A file that only announces a picture (a header and nothing else) is not claimed.
//
// Decoding is more lenient than claiming: a file the user names as .til is decoded as the viewer
// decodes it (bytes past the end read as 0), so a cut file still opens in a program that chose
// the plugin by the file's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "til/til_header.h"

// The signature test above. `fileLength` is the file's length when the caller knows it (a file,
// a device that can seek), nothing for a stream.
bool LooksLikeTil(std::span<const std::uint8_t> head, std::optional<std::uint64_t> fileLength);
