// The web edition's face of the codec: .til files and palette files as bytes in memory, decoded
// into red, green, blue and alpha, written as tilconv's TGA bytes, or made from a picture by the
// rules of tilconv -f til. Plain C++ with no file system and no browser: the module's exports
// (web_exports.cpp) and the native bench call the same functions, and every failure is the
// reason tilconv gives for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "export/picture_source.h"
#include "import/import_picture.h"
#include "til/caps.h"
#include "til/foreign_file.h"
#include "til/owned_buffer.h"
#include "til/pixel_sink.h"
#include "til/status.h"
#include "til/til_header.h"
#include "til/til_image.h"

// The most bytes from a file's start that WebReadHeader reads: its header, or the signature of a
// file of another kind.
constexpr std::size_t kWebHeadBytes =
    kTilHeaderBytes > kForeignHeadBytes ? kTilHeaderBytes : kForeignHeadBytes;

// Bytes that stay owned by the caller.
struct WebBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct WebHeader {
    std::int32_t type = 0;
    std::int32_t sub = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string paletteFile;  // "7.spl" for a picture whose colours lie beside it; else empty
};

struct WebOptions {
    std::optional<WebBytes> palette;  // a palette file's bytes, used as "Set pall..." uses it
    RowAlign alignMode = RowAlign::Offset;
};

struct WebPicture {
    WebHeader header;
    bool paletted = false;                  // every kind but the 16-bit one
    OwnedBuffer<std::uint32_t> rgba;        // width x height pixels, red in the lowest byte
    const std::uint8_t* indices = nullptr;  // paletted kinds: width x height palette indices
    std::uint8_t palette[768] = {};         // paletted kinds: red, green, blue of each entry
    TilImage image;                         // holds the decoded buffers `indices` points into
};

// A decoded picture whose pixels are given a few rows at a time (as red, green, blue and alpha, or
// as the rows of its TGA file): a caller that copies the picture out row by row never holds a
// second whole picture beside the decoded one.
struct WebRows {
    WebHeader header;
    TilImage image;                  // the decoded buffers `source` points into
    PictureSource source;            // width, height, kind and stored pixels
    bool paletted = false;           // every kind but the 16-bit one
    std::uint8_t palette[768] = {};  // paletted kinds: red, green, blue of each entry
};

// A picture's thumbnail for a gallery: the picture itself when neither side is longer than the
// box, else its area-averaged downscale that fits the box (the pixels of tilconv --thumbnail);
// the cells no row of a sprite covers are transparent, every other cell opaque.
struct WebThumbnail {
    WebHeader header;         // the picture's own size and kind
    std::uint32_t width = 0;  // the thumbnail's size; 0 x 0 for an empty picture
    std::uint32_t height = 0;
    OwnedBuffer<std::uint32_t> rgba;  // width x height pixels, red in the lowest byte
};

struct WebEncodeOptions {
    std::optional<WebBytes> like;     // the original .til file: its kind, palette and rows
    std::string kind;                 // without an original: paletted, rgb565, sprite, sprite-spl
    std::optional<WebBytes> palette;  // the colours the picture is matched against
    std::int32_t paletteNumber = 0;   // sprite-spl without an original
    RowAlign alignMode = RowAlign::Offset;  // the alignment the picture was exported with
    ImportSettings settings;
};

// The end of a file of which only the start is given, and its length: what tells a file that is
// not a .til picture (a TGA picture by its footer, a palette file by its length) from noise.
struct WebFileEnd {
    WebBytes tail;       // the file's last bytes (up to kForeignTailBytes)
    std::uint64_t size;  // the whole file's length
};

// Each returns how it failed (its code, its reason without a hint, the facts and the hint a front
// end words), or Ok. WebReadHeader reads the header's bytes
// only (kTilHeaderBytes from the start are all it needs; kWebHeadBytes name a file of another
// kind), with `end` when `file` is not the whole file; WebDecode and WebToTga refuse a file
// longer than kWebMaxFileBytes without reading any of it (`file.data` may then be null), and
// WebEncode such an original.
Status WebReadHeader(WebBytes file, WebHeader* header,
                     std::optional<WebFileEnd> end = std::nullopt);
Status WebDecode(WebBytes file, const WebOptions& options, WebPicture* out);
// The file half of the technical report ("Til file: ...\nSize: ... bytes\n" and the header's
// block) of a file named `title`, as the viewer's Info and tilconv --info give it, read from the
// header's bytes (`file`, as WebReadHeader takes them) and the file's length (`end.size`).
Status WebFileReport(WebBytes file, const WebFileEnd& end, std::string_view title,
                     std::string* report);
// Only the thumbnail's pixels are kept: the picture's full-size red, green, blue and alpha are
// never made for one that is scaled down.
Status WebMakeThumbnail(WebBytes file, const WebOptions& options, std::uint32_t box,
                        WebThumbnail* out);
Status WebToTga(WebBytes file, const WebOptions& options, OwnedBuffer<std::uint8_t>* out);
// Decodes as WebDecode does, without making any pixels yet.
Status WebOpenRows(WebBytes file, const WebOptions& options, WebRows* out);
// Rows [y, y + count) of an opened picture (y + count at most its height): WebRgbaRows as
// WebDecode gives them (width x count words), WebTgaRows as WebToTga writes them after the TGA
// header (width x count x 3 bytes).
void WebRgbaRows(const WebRows& rows, std::uint32_t y, std::uint32_t count, std::uint32_t* out);
void WebTgaRows(const WebRows& rows, std::uint32_t y, std::uint32_t count, std::uint8_t* out);
// `rgba`: width x height x 4 bytes, rows from the top.
Status WebEncode(WebBytes rgba, std::uint32_t width, std::uint32_t height,
                 const WebEncodeOptions& options, ImportedTil* out);
