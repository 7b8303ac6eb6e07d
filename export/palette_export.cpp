/*
 * Writes palette outputs whole or not at all through AtomicFile. WriteWholeFile puts raw bytes in
 * place. WritePaletteSwatch builds an 8-bit paletted TilImage in which each pixel holds the index
 * of its cell, then hands it to WritePng with the same output options.
 */
#include "export/palette_export.h"

#include <cstdint>
#include <string>

#include "export/png_writer.h"
#include "til/til_image.h"
#include "til/til_kind.h"

Status WriteWholeFile(const char* path, std::string_view bytes, OutputOptions output) {
    AtomicFile file(output.refusals);
    if (!file.Create(path, output.durability, output.existing)) {
        return Status::SystemFailure(std::string("cannot create ") + path + ": " + file.Reason(),
                                     file.error(), StatusCode::CannotCreate);
    }
    // Short-circuiting means Commit never runs after a failed Write. Either failure reports
    // WriteFailed, and the uncommitted file is abandoned when `file` is destroyed.
    if (!file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
        return Status::SystemFailure(std::string("cannot write ") + path + ": " + file.Reason(),
                                     file.error(), StatusCode::WriteFailed);
    }
    return Status::Ok();
}

Status WritePaletteSwatch(const char* path, const PaletteColours& colours, OutputOptions output) {
    // The swatch is a paletted picture of its own, written by the picture writer: an 8-bit
    // indexed PNG carrying all 256 entries.
    constexpr int kSide = kSwatchCells * kSwatchCellPixels;
    TilImage swatch;
    swatch.type = kTypeFlat;
    swatch.sub = kSubPaletted8;
    swatch.imgX = kSide;
    swatch.imgY = kSide;
    // Palette entries are four bytes apart and only their first three bytes are set. Entries past
    // colours.size() keep whatever the TilImage palette held.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        swatch.palette[4 * i] = colours[i].r;
        swatch.palette[4 * i + 1] = colours[i].g;
        swatch.palette[4 * i + 2] = colours[i].b;
    }
    if (!swatch.dataBuffer.Allocate(std::uint64_t{kSide} * kSide)) {
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // The index is the cell row times 16 plus the cell column. Pixel x 20, y 9 lies in
            // cell row 1, column 2, so it gets index 18. Across the 128 pixels a side the indices
            // run from 0 to 255.
            swatch.dataBuffer[static_cast<std::size_t>(y) * kSide + x] = static_cast<std::uint8_t>(
                (y / kSwatchCellPixels) * kSwatchCells + x / kSwatchCellPixels);
        }
    }
    return WritePng(path, swatch, nullptr, output);
}
