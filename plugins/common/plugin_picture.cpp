/*
 * Decodes a .til picture into one shared Decoded record and serves its rows to format plugins.
 * Each entry point reads the file into the image through ReadTilFile or ReadTilStream, then hands
 * over to DecodeRead, which refuses by type, size and palette need before the full decode runs.
 * The PictureSource chosen from the image then answers the size, row and palette accessors, while
 * Covered and ColourRow also read the image's row placement.
 */
#include "plugins/common/plugin_picture.h"

#include <cerrno>
#include <cstring>

#include "export/picture_source.h"
#include "til/folder_files.h"
#include "til/palette.h"
#include "til/pixel_sink.h"
#include "til/progress.h"
#include "til/til_header.h"
#include "til/til_open.h"

// The image keeps the row placement and imgX that Covered reads after decoding; the source holds
// the size, rows and palette the accessors return.
struct PluginPicture::Decoded {
    TilImage image;
    PictureSource source;
};

PluginPicture::PluginPicture() : decoded_(std::make_unique<Decoded>()) {}
PluginPicture::~PluginPicture() = default;

std::uint32_t PluginPicture::Width() const { return decoded_->source.width; }
std::uint32_t PluginPicture::Height() const { return decoded_->source.height; }
bool PluginPicture::Paletted() const { return decoded_->source.Paletted(); }
const Palette& PluginPicture::Colours() const { return *decoded_->source.palette; }
const std::uint8_t* PluginPicture::StoredRow(std::uint32_t y) const {
    return decoded_->source.Row(y);
}

std::string StreamTooLong() {
    return "the .til file is longer than the " + std::to_string(kPluginMaxStreamBytes) +
           " bytes a stream may have";
}

// The empty case is tested first: a 0 x 5 header is refused as empty, never measured against
// kPluginMaxPixels.
Status RefusalFor(const TilHeaderFacts& facts) {
    if (facts.width == 0 || facts.height == 0) {
        return Status::Failure("the picture is empty (" + std::to_string(facts.width) + " x " +
                                   std::to_string(facts.height) + " pixels)",
                               StatusCode::Refused);
    }
    if (facts.Pixels() > kPluginMaxPixels) {
        return Status::Failure("the picture is " + std::to_string(facts.width) + " x " +
                                   std::to_string(facts.height) + " pixels, more than the " +
                                   std::to_string(kPluginMaxPixels) + " a plugin takes",
                               StatusCode::Refused);
    }
    return Status::Ok();
}

// A read failure keeps its code and gains the path as a prefix. Without `palettes`, the local
// beside lookup serves, and it lives long enough because DecodeRead finishes before this returns.
Status PluginPicture::DecodeFile(const std::string& path, PaletteLookup* palettes) {
    // Only a regular file is opened, and opening never waits: a pipe or a device
    // named .til cannot keep the host program waiting.
    if (Status read = ReadTilFile(decoded_->image, path); !read) {
        return Status::Failure(path + ": " + read.reason(), read.code());
    }
    BesidePaletteLookup beside;
    return DecodeRead(FolderOf(path), palettes != nullptr ? *palettes : beside);
}

// Too short a buffer is refused before any stream is made, so, unlike DecodeBytesFrom, an empty
// buffer is refused rather than read as zeros. The stream is opened for reading only ("rb").
Status PluginPicture::DecodeBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kTilHeaderBytes) {
        return Status::Failure("not a .til file: no whole header", StatusCode::Refused);
    }
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (stream == nullptr) return Status::Failure(std::strerror(errno));
    return Decode(stream);
}

Status PluginPicture::DecodeBytesFrom(std::span<const std::uint8_t> bytes,
                                      const std::string& folder, PaletteLookup& palettes) {
    // An empty file reads as a header of zeros, as a file on disk does.
    static std::uint8_t nothing = 0;
    std::FILE* stream = bytes.empty()
                            ? fmemopen(&nothing, 1, "rb")
                            : fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (stream == nullptr) return Status::Failure(std::strerror(errno));
    if (Status read = ReadTilStream(decoded_->image, stream); !read) return read;
    // The one byte read for an empty file must not count as the file's length.
    if (bytes.empty()) decoded_->image.fileSize = 0;
    return DecodeRead(folder, palettes);
}

// No folder is known, so DecodeRead refuses a picture that needs its palette file.
Status PluginPicture::Decode(std::FILE* stream) {
    if (Status read = ReadTilStream(decoded_->image, stream); !read) return read;
    BesidePaletteLookup beside;
    return DecodeRead(std::nullopt, beside);
}

Status PluginPicture::DecodeRead(const std::optional<std::string>& folder,
                                 PaletteLookup& palettes) {
    TilImage& image = decoded_->image;
    const std::optional<TilHeaderFacts> facts = HeaderFactsOf(image);
    if (!facts) {
        return Status::Failure(
            "not a .til picture: type " + std::to_string(image.type) + " is not 1 or 3",
            StatusCode::Refused);
    }
    // Size is checked from the header before any pixel is decoded, so a huge picture costs only
    // its header read.
    if (Status refusal = RefusalFor(*facts); !refusal) return refusal;
    if (NeedsPaletteFile(image) && !folder) {
        return Status::Failure("this sprite takes its colours from the palette file " +
                                   PaletteFileName(ReadPaletteNumber(image)) +
                                   " in its folder, but this program reads the picture without "
                                   "its folder (as a stream of bytes), so the colours cannot be "
                                   "found; tilviewer and tilconv show it",
                               StatusCode::Refused);
    }
    // The decode fills the image only; its pixel and progress output is discarded.
    NoPixelSink sink;
    NoProgress progress;
    // Without a folder, the check above has ensured the picture needs no palette file.
    const Status opened = DecodeOpenTil(image, folder.value_or(""), palettes, sink, progress);
    if (!opened) return opened;
    Result<PictureSource> source = SelectPictureSource(image);
    if (!source) return Status::Failure("the picture could not be decoded");
    decoded_->source = source.Take();
    return Status::Ok();
}
// Only row-record kinds can leave cells uncovered. Example: with width 10, a row covering columns
// 2 to 10 gives from 2, so the scan stops at that row and returns true.
bool PluginPicture::HasUncoveredCells() const {
    if (!HasRows(decoded_->source.kind)) return false;
    for (std::uint32_t y = 0; y < Height(); ++y) {
        const CoveredSpan span = Covered(y);
        if (span.from != 0 || span.to != Width()) return true;
    }
    return false;
}

// y must be below Height: rowPlacement is indexed without a check.
CoveredSpan PluginPicture::Covered(std::uint32_t y) const {
    if (!HasRows(decoded_->source.kind)) return {0, Width()};
    return CoveredColumns(decoded_->image.rowPlacement[y], decoded_->image.imgX);
}

// `out` needs Width() x 3 bytes, or x 4 with alpha: width 2 with alpha writes 8 bytes.
void PluginPicture::ColourRow(std::uint32_t y, std::uint8_t* out, bool alpha) const {
    const CoveredSpan span = Covered(y);
    const std::uint8_t* stored = StoredRow(y);
    // Read once: `out` may alias anything, so the compiler would fetch them again every pixel.
    const std::uint32_t width = Width();
    const bool paletted = Paletted();
    const Palette& palette = Colours();
    for (std::uint32_t x = 0; x < width; ++x) {
        // A paletted row holds one index byte per pixel and a 16-bit row two bytes, so a 16-bit
        // pixel x starts at byte 2x.
        const Rgb c = paletted ? PaletteColour(palette, stored[x])
                               : Colour16(stored[2 * x], stored[2 * x + 1]);
        *out++ = c.r;
        *out++ = c.g;
        *out++ = c.b;
        if (alpha) *out++ = x >= span.from && x < span.to ? 255 : 0;
    }
}
