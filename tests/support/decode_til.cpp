/*
 * Turns the byte vector into a read-only C stream and parses it with ReadTilStream. When the file
 * needs a palette file, it swaps in the given palette. It then decodes with a sink and progress
 * that do nothing, and copies header, palette, pixels and placements into a DecodedTil.
 */
#include "support/decode_til.h"

#include <cstdio>

#include "til/decoders.h"
#include "til/pixel_sink.h"
#include "til/progress.h"
#include "til/til_header.h"
#include "til/til_open.h"

DecodedTil DecodeToPicture(const std::vector<std::uint8_t>& bytes, RowAlign alignMode,
                           const std::optional<Palette>& splPalette) {
    DecodedTil out;
    TilImage image;
    // An empty vector is read from /dev/null, a stream already at its end, instead of from a
    // zero-size memory stream.
    std::FILE* stream = bytes.empty()
                            ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (stream == nullptr || !ReadTilStream(image, stream)) return out;
    if (splPalette && NeedsPaletteFile(image)) image.palette = *splPalette;
    NoPixelSink sink;
    NoProgress progress;
    out.loaded = DecodeTil(image, sink, progress, alignMode).ok() ? 1 : 0;
    out.type = image.type;
    out.sub = image.sub;
    out.imgX = image.imgX;
    out.imgY = image.imgY;
    out.palette = image.palette;
    // A failed decode still reports header and palette; pixels and placements stay empty.
    if (out.loaded == 0) return out;
    const bool rows = image.type == kTypeRows;
    const auto& pixels = rows ? image.indexCanvas : image.dataBuffer;
    if (pixels.exists()) out.pixels.assign(pixels.data(), pixels.data() + pixels.size());
    if (rows && image.rowPlacement.exists()) {
        out.placement.assign(image.rowPlacement.data(),
                             image.rowPlacement.data() + image.rowPlacement.size());
    }
    return out;
}
