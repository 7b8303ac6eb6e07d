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
#include <span>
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

// The .til file an image was opened from, as the image carries it (the editor keeps it with the
// image, in its own files too), so that the image exports as that file wherever the file has gone
// since.
struct TilOriginal {
    std::string path;          // where it was opened from, absolute
    std::uint64_t length = 0;  // its length then
    bool carried = false;      // `bytes` holds the whole file (it is no longer than the cap)
    std::vector<std::uint8_t> bytes;
    // A sprite whose colours lie in a numbered palette file: that file's bytes as the image was
    // opened with them (or the palette file chosen in its place).
    std::vector<std::uint8_t> paletteFile;
};

// The form an original is kept in beside the image, and back. Unpacking takes whatever an image
// file may hold (it may come from anyone): bytes that are no packed original give nothing, never
// a crash or an allocation larger than the bytes. The plug-in's older form, the path alone, gives
// an original that is not carried.
std::vector<std::uint8_t> PackOriginal(const TilOriginal& original);
std::optional<TilOriginal> UnpackOriginal(std::span<const std::uint8_t> packed);

// An image opened from a .til file: its pixels, the original it carries, and what the editor's
// user is told about the file (a file cut short).
struct EditorRead {
    EditorImage image;
    TilOriginal original;
    std::vector<std::string> notes;
};

// Where an open puts an image's pixels, a strip of rows at a time, so that the whole picture is
// never held twice: the editor's image is made as soon as its mode, size and colour map are known.
class EditorPixelsOut {
  public:
    virtual ~EditorPixelsOut() = default;
    // The image (mode, size and colour map; no pixels) is about to be filled. A failure ends the
    // open with it.
    virtual Status Begin(const EditorImage& image) = 0;
    // Rows [y, y + count) as the image's mode holds them, row after row.
    virtual void Rows(std::uint32_t y, std::uint32_t count, const std::uint8_t* pixels) = 0;
};

// Reads the .til file at `path` as an editor shows it: paletted pictures and sprites as indices
// with the file's 256 colours (the palette the viewer uses), a sprite with cells no row covers
// with an alpha that is 0 exactly there, 16-bit pictures as the converter's colours. Rows are
// placed as the viewer places them at start. The numbered palette file of a sprite is looked for
// beside it; when it cannot be read and `paletteFile` is given, that file's colours are taken
// instead. Given `out`, the pixels go there and the image read has none. A failure says why the
// picture cannot be had (NoPalette when only the palette file is missing); the same caps as every
// other plugin apply.
Result<EditorRead> ReadTilForEditor(const std::string& path,
                                    const std::optional<std::string>& paletteFile = std::nullopt,
                                    EditorPixelsOut* out = nullptr);

// Whether an open that failed with `failure` may ask the user for a palette file and try again:
// only for a sprite whose palette file is missing, and only when the user is there to ask
// (`interactive`); a script or a batch run gets the failure.
bool OffersPaletteChoice(const Status& failure, bool interactive);

// Refuses, before any pixel is read, an image that no .til file can hold or that is larger than a
// plugin takes (a Refused status with the reason).
Status ExportRefusal(std::uint32_t width, std::uint32_t height);

// What an export did besides writing the file, for the editor's user: cells written other than
// the editor shows them, the original it followed when that is no longer on disk as it was opened,
// a palette file put beside the sprite. `original` is set when the export replaced its own
// original: the image now carries the file written.
struct EditorExport {
    std::vector<std::string> notes;
    std::optional<TilOriginal> original;
};

// Writes `image` to `path` as a .til file, whole or not at all: a failure leaves whatever was at
// `path` as it was. With `original` (the .til file the image was opened from), the file made
// keeps its kind and palette reference; when the image also has its size, its unread bytes and
// every unchanged row are kept byte for byte. The original the image carries is followed, whether
// or not the file is still where it was and as it was. An indexed image opened from a 16-bit
// picture (it was converted in the editor), or one without an original, becomes a new file of its
// own mode: indexed a paletted picture, indexed with alpha a sprite, RGB a 16-bit picture. A sprite
// whose colours lie in a numbered palette file gets that file beside it when its folder lacks it;
// a different file of that name there is never replaced: the export is refused. A failure has a
// reason written for the editor's user.
Result<EditorExport> WriteTilFromEditor(const EditorImage& image, const std::string& path,
                                        const std::optional<TilOriginal>& original);
