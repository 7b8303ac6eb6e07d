// Feeds arbitrary bytes through the import: the PNG reader (when they start with the PNG
// signature) or the TGA reader, then the colour mapping and the encoder for each kind of new
// .til file, with --nearest and an alpha threshold so that every readable picture encodes.
//
// Besides the sanitizers, every run checks:
// - a reader gives a picture of width x height pixels with its buffers sized for them, or a
//   reason and no pixels;
// - an import that succeeds writes a file that the viewer's decoders read back at the picture's
//   size, with the picture's colours (the nearest palette entries) where rows cover it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "import/import_picture.h"
#include "import/picture.h"
#include "support/decode_til.h"
#include "til/palette.h"

namespace {

void CheckPicture(const PictureRead& read) {
    if (!read) {
        FUZZ_CHECK(!read.reason().empty());  // a refusal says why
        return;
    }
    const Picture& p = *read;
    // An empty picture (0 x N or N x 0) is read back: it is what a conversion of one writes.
    FUZZ_CHECK(p.PixelCount() <= kFuzzPixels);
    if (p.indexed) {
        FUZZ_CHECK(p.indices.size() == p.PixelCount());
        FUZZ_CHECK(!p.paletteColours.empty() && p.paletteColours.size() <= 256);
        for (std::uint8_t index : p.indices) FUZZ_CHECK(index < p.paletteColours.size());
    } else {
        FUZZ_CHECK(p.rgba.size() == 4 * p.PixelCount());
    }
}

void ImportAs(const Picture& picture, TilKind kind) {
    ImportTarget target;
    target.kind = kind;
    target.palette = FuzzPalette();
    target.writtenPalette = target.palette;
    target.paletteNumber = 5;
    ImportSettings settings;
    settings.nearest = true;
    settings.alphaThreshold = 128;
    const ImportResult result = ImportPicture(picture, target, settings);
    if (!result) {
        FUZZ_CHECK(!result.reason().empty());
        return;
    }
    const DecodedTil decoded = DecodeToPicture(result->bytes, RowAlign::Offset, target.palette);
    FUZZ_CHECK(decoded.loaded == 1);
    FUZZ_CHECK(decoded.imgX == static_cast<std::int32_t>(picture.width) &&
               decoded.imgY == static_cast<std::int32_t>(picture.height));
    const bool rows = kind == TilKind::RowsOwnPalette || kind == TilKind::RowsSplPalette;
    for (std::uint64_t i = 0; i < picture.PixelCount(); ++i) {
        const Rgb colour = picture.ColourAt(i);
        if (kind == TilKind::Direct16) {
            const std::uint16_t v = static_cast<std::uint16_t>(decoded.pixels[2 * i] |
                                                               (decoded.pixels[2 * i + 1] << 8));
            FUZZ_CHECK(v == Rgb565(colour));
            continue;
        }
        if (rows && picture.AlphaAt(i) < 128) continue;
        // The entry written is one nearest to the colour.
        int best = 0;
        for (int e = 0; e < 256; ++e) {
            const int d =
                ColourDistance(PaletteColour(target.palette, static_cast<std::uint8_t>(e)), colour);
            if (e == 0 || d < best) best = d;
        }
        FUZZ_CHECK(ColourDistance(PaletteColour(target.palette, decoded.pixels[i]), colour) ==
                   best);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = OpenMemoryStream(data, size);
    FUZZ_CHECK(file != nullptr);
    const bool png = size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
    const PictureRead read =
        png ? ReadPngPicture(file, kFuzzPixels) : ReadTgaPicture(file, kFuzzPixels);
    std::fclose(file);
    CheckPicture(read);
    if (!read.ok()) return 0;
    for (TilKind kind : {TilKind::Paletted8, TilKind::Direct16, TilKind::RowsOwnPalette,
                         TilKind::RowsSplPalette}) {
        ImportAs(*read, kind);
    }
    return 0;
}
