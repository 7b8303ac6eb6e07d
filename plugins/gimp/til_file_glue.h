// The half of the image editor's file plug-in that knows no editor: a .til file becomes the pixels
// and colour map of an editor's image, and such an image becomes a .til file again through the
// import's colour rules and the codec's encoders, against the file it was opened from.
//
// Nothing here includes an editor's header. The editor-facing half (registration, image, layer and
// parasite calls) only moves an EditorImage in and out of the editor, so a plug-in for another
// version of the editor's interface shares all of this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "til/palette.h"
#include "til/status.h"

// How an editor's image holds its pixels.
enum class EditorMode {
    Indexed,       // one colour-map index a pixel
    IndexedAlpha,  // an index and an alpha a pixel
    Rgb,           // red, green, blue
    RgbAlpha,      // red, green, blue, alpha
};

std::size_t BytesPerPixel(EditorMode mode);
bool IsIndexed(EditorMode mode);

struct EditorImage {
    EditorMode mode = EditorMode::Rgb;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Rgb> colormap;         // indexed modes: 1 to 256 colours
    std::vector<std::uint8_t> pixels;  // rows from the top, BytesPerPixel(mode) bytes a pixel
};

// Reads the .til file at `path` as an editor shows it: paletted pictures and sprites as indices
// with the file's 256 colours (the palette the viewer uses), a sprite with cells no row covers
// with an alpha that is 0 exactly there, 16-bit pictures as the converter's colours. Rows are
// placed as the viewer places them at start. The numbered palette file of a sprite is looked for
// beside it. A failure says why the picture cannot be had; the same caps as every other plugin
// apply.
Result<EditorImage> ReadTilForEditor(const std::string& path);

// Refuses, before any pixel is read, an image that no .til file can hold or that is larger than a
// plugin takes (a Refused status with the reason).
Status ExportRefusal(std::uint32_t width, std::uint32_t height);

// Writes `image` to `path` as a .til file, whole or not at all: a failure leaves whatever was at
// `path` as it was. With `original` (the .til file the image was opened from), the file made
// keeps its kind and palette reference; when the image also has its size, its unread bytes and
// every unchanged row are kept byte for byte. An indexed image opened from a 16-bit picture (it
// was converted in the editor), or one without an original, becomes a new file of its own mode:
// indexed a paletted picture, indexed with alpha a sprite, RGB a 16-bit picture. A failure has a
// reason written for the editor's user.
Status WriteTilFromEditor(const EditorImage& image, const std::string& path,
                          const std::optional<std::string>& original);
