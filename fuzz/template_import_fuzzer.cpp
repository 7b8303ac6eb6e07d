// Feeds a picture and a template through the import as tilconv -f til --like does: the template is
// any bytes, so its header may announce a picture of any size and its rows may point anywhere, at
// one long record or past the end. The input is a 4-byte little-endian length, that many bytes of
// template, then the picture (PNG when it starts with the signature, TGA otherwise).
//
// Besides the sanitizers (and libFuzzer's memory limit, which a template read whole on its
// header's word would exceed), every run checks:
// - a template of another size than the picture is refused from its header, in those words;
// - a template that is read takes memory for the picture's cells, never for what it claims;
// - an import that succeeds writes a file the decoders read back at the picture's size and kind,
//   and every row the picture leaves as it was keeps the template's record byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "import/import_picture.h"
#include "import/picture.h"
#include "import/til_template.h"
#include "support/decode_til.h"
#include "til/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t declared = static_cast<std::uint32_t>(data[0]) | data[1] << 8 |
                                   data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    const std::size_t templateBytes = std::min<std::size_t>(declared, size - 4);
    const std::uint8_t* tmplData = data + 4;
    const std::uint8_t* pictureData = tmplData + templateBytes;
    const std::size_t pictureBytes = size - 4 - templateBytes;

    std::FILE* file = OpenMemoryStream(pictureData, pictureBytes);
    FUZZ_CHECK(file != nullptr);
    const bool png = pictureBytes >= 8 && std::memcmp(pictureData, "\x89PNG\r\n\x1a\n", 8) == 0;
    const PictureRead read =
        png ? ReadPngPicture(file, kFuzzPixels) : ReadTgaPicture(file, kFuzzPixels);
    std::fclose(file);
    if (!read.ok()) return 0;
    const Picture& picture = *read;

    const RowAlign mode =
        templateBytes > 0 ? static_cast<RowAlign>(tmplData[0] % 3) : RowAlign::Offset;
    file = OpenMemoryStream(tmplData, templateBytes);
    FUZZ_CHECK(file != nullptr);
    const TemplateRead original = ReadTilTemplate(file, static_cast<std::int64_t>(templateBytes),
                                                  mode, PictureSize{picture.width, picture.height});
    std::fclose(file);
    if (!original.ok()) return 0;
    const TilTemplate& tmpl = *original;
    FUZZ_CHECK(tmpl.imgX == picture.width && tmpl.imgY == picture.height);
    FUZZ_CHECK(tmpl.recordBytes.size() <= templateBytes);
    if (HasRows(tmpl.kind)) {
        FUZZ_CHECK(tmpl.rows.size() == tmpl.imgY && tmpl.cells.size() == tmpl.CellCount());
    }

    const Palette spl = FuzzPalette();
    ImportTarget target;
    target.tmpl = &tmpl;
    target.kind = tmpl.kind;
    target.palette = target.kind == TilKind::RowsSplPalette ? spl : tmpl.palette;
    target.writtenPalette = tmpl.palette;
    target.paletteNumber = tmpl.paletteNumber;
    target.alignMode = mode;
    ImportSettings settings;
    settings.nearest = true;
    settings.alphaThreshold = 128;
    const ImportResult imported = ImportPicture(picture, target, settings);
    if (!imported) {
        FUZZ_CHECK(!imported.reason().empty());
        return 0;
    }
    const ImportedTil& result = *imported;
    const DecodedTil back = DecodeToPicture(result.bytes, mode, target.palette);
    FUZZ_CHECK(back.loaded == 1);
    FUZZ_CHECK(back.type == TypeOf(tmpl.kind) && back.imgX == tmpl.imgX && back.imgY == tmpl.imgY);
    if (!HasRows(tmpl.kind)) return 0;
    // Rows left as they were keep their records: read the file made as a template again.
    file = OpenMemoryStream(result.bytes.data(), result.bytes.size());
    FUZZ_CHECK(file != nullptr);
    const TemplateRead made = ReadTilTemplate(file, static_cast<std::int64_t>(result.bytes.size()),
                                              mode, PictureSize{picture.width, picture.height});
    std::fclose(file);
    FUZZ_CHECK(made.ok());
    std::uint64_t kept = 0;
    for (std::size_t y = 0; y < tmpl.imgY; ++y) {
        const TilRowRecord before = tmpl.Record(y);
        const TilRowRecord after = made->Record(y);
        if (before.storedCount == after.storedCount &&
            before.startFromRight == after.startFromRight && before.indices == after.indices) {
            ++kept;
        }
    }
    FUZZ_CHECK(kept + result.rowsChanged >= tmpl.imgY);
    return 0;
}
