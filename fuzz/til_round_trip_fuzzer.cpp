// Any .til file that decodes comes back to the same picture: the input is decoded as the viewer
// decodes it (in one of the three alignments), the picture the export would write is made from
// it (the colours of the index canvas, or the 16-bit colours), and that picture is imported
// against the input as its original. The result must decode, in that alignment, to the same
// index canvas, the same row placements and the same palette, and no row may count as changed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "import/import_picture.h"
#include "import/til_template.h"
#include "support/decode_til.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/palette.h"
#include "til/til_header.h"

namespace {

// Row records holding more than this many bytes in all are passed over (as are pictures of more
// than kFuzzPixels), so that each input stays fast.
constexpr std::uint64_t kFuzzRowBytes = std::uint64_t{1} << 20;

Palette SplPalette() {
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<std::uint8_t>(i * 3);
        palette[4 * i + 1] = static_cast<std::uint8_t>(i);
        palette[4 * i + 2] = static_cast<std::uint8_t>(i / 2);  // entries 2k and 2k + 1 differ
    }
    return palette;
}

// The bytes all row records of a row-record file hold, from their heads alone.
std::uint64_t RowBytes(std::FILE* file, std::int64_t length, std::int32_t imgY) {
    std::uint64_t total = 0;
    for (std::int32_t y = 0; y < imgY; ++y) {
        const std::uint64_t record = kPixelDataOffset + ReadU32At(file, kPixelDataOffset + 4 * y);
        if (record >= static_cast<std::uint64_t>(length)) continue;
        total += ReadU16At(file, record + 2) & ~kAnchorFlag;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const RowAlign mode = static_cast<RowAlign>(data[0] % 3);
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    // The header's size is looked at before anything is decoded: a picture too large for a fast
    // round trip is passed over without decoding it (bytes the input lacks read as 0).
    auto at = [&bytes](std::size_t i) -> std::uint64_t { return i < bytes.size() ? bytes[i] : 0; };
    const std::uint64_t announced = (at(kImgYOffset) | (at(kImgYOffset + 1) << 8)) *
                                    (at(kImgXOffset) | (at(kImgXOffset + 1) << 8));
    if (announced > kFuzzPixels) return 0;
    const Palette spl = SplPalette();
    const DecodedTil shown = DecodeToPicture(bytes, mode, spl);
    if (shown.loaded != 1) return 0;
    const std::uint64_t cells = std::uint64_t(shown.imgX) * std::uint64_t(shown.imgY);
    if (cells == 0 || cells > kFuzzPixels) return 0;

    std::FILE* file = OpenMemoryStream(bytes.data(), bytes.size());
    FUZZ_CHECK(file != nullptr);
    const std::int64_t length = static_cast<std::int64_t>(bytes.size());
    if (shown.type == kTypeRows && RowBytes(file, length, shown.imgY) > kFuzzRowBytes) {
        std::fclose(file);
        return 0;
    }
    const TemplateRead original = ReadTilTemplate(file, length, mode);
    std::fclose(file);
    FUZZ_CHECK(original.ok());

    // The picture as the export writes it: every cell opaque, in its colour.
    Picture picture;
    picture.width = static_cast<std::uint32_t>(shown.imgX);
    picture.height = static_cast<std::uint32_t>(shown.imgY);
    picture.rgba.resize(4 * cells);
    const bool flat16 = shown.type == kTypeFlat && shown.sub == 0;
    for (std::uint64_t i = 0; i < cells; ++i) {
        const Rgb c = flat16 ? Colour16(shown.pixels[2 * i], shown.pixels[2 * i + 1])
                             : PaletteColour(shown.palette, shown.pixels[i]);
        picture.rgba[4 * i] = c.r;
        picture.rgba[4 * i + 1] = c.g;
        picture.rgba[4 * i + 2] = c.b;
        picture.rgba[4 * i + 3] = 255;
    }
    const TilTemplate& tmpl = *original;
    ImportTarget target;
    target.tmpl = &tmpl;
    target.kind = tmpl.kind;
    target.palette = target.kind == TilKind::RowsSplPalette ? spl : tmpl.palette;
    target.writtenPalette = tmpl.palette;
    target.paletteNumber = tmpl.paletteNumber;
    target.alignMode = mode;
    const ImportResult imported = ImportPicture(picture, target, ImportSettings{});
    FUZZ_CHECK(imported.ok());
    const ImportedTil& result = *imported;
    FUZZ_CHECK(result.rowsChanged == 0);

    const DecodedTil back = DecodeToPicture(result.bytes, mode, spl);
    FUZZ_CHECK(back.loaded == 1);
    FUZZ_CHECK(back.type == shown.type && back.sub == shown.sub && back.imgX == shown.imgX &&
               back.imgY == shown.imgY);
    FUZZ_CHECK(back.palette == shown.palette);
    FUZZ_CHECK(back.pixels == shown.pixels);
    FUZZ_CHECK(back.placement.size() == shown.placement.size());
    for (std::size_t y = 0; y < back.placement.size(); ++y) {
        FUZZ_CHECK(back.placement[y].xStart == shown.placement[y].xStart);
        FUZZ_CHECK(back.placement[y].pixelCount == shown.placement[y].pixelCount);
    }
    return 0;
}
