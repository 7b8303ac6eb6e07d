/*
 * Writes a PNG into memory with libpng: the header, an optional PLTE and tRNS, then every row,
 * once per interlace pass. Any libpng error jumps back and yields an empty vector.
 */
#include "support/png_bytes.h"

#include <csetjmp>

std::vector<std::uint8_t> PngBytes(std::uint32_t width, std::uint32_t height, int bitDepth,
                                   int colourType,
                                   const std::vector<std::vector<std::uint8_t>>& rows,
                                   const std::vector<png_color>& palette,
                                   const std::vector<std::uint8_t>& trns, bool interlaced) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On any libpng error control returns here; both structs are freed and the caller gets an
    // empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Output goes through a callback that appends each chunk libpng produces to `out`; the flush
    // callback is null.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (!trns.empty()) {
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    }
    png_write_info(png, info);
    // For Adam7 libpng wants the whole picture once per pass (seven), picking each pass's pixels
    // from the rows itself, so every row is handed over once per pass.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (const auto& row : rows) png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
