/*
 * Decodes a PNG held in memory with libpng, with no transformations, into a Png record: header
 * fields, PLTE entries, tRNS alpha and the raw rows. ReadPng loads the file, and Decode drives
 * libpng through a read callback that moves a cursor over the bytes. A failure at any point leaves
 * ok false.
 */
#include "support/png_reader.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>

#include "support/til_builder.h"

namespace {

// A read cursor over the caller's bytes; `at` counts the bytes already consumed.
struct PngSource {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // A request for more than is left is a libpng error, which long-jumps back into Decode instead
    // of reading past the vector.
    if (source->at + length > source->bytes->size()) png_error(png, "past the end");
    std::copy(source->bytes->begin() + static_cast<std::ptrdiff_t>(source->at),
              source->bytes->begin() + static_cast<std::ptrdiff_t>(source->at + length), data);
    source->at += length;
}

// Everything that lives across the long jump is plain data owned by the caller.
bool Decode(PngSource* source, Png* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, source, ReadFromMemory);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bitDepth = png_get_bit_depth(png, info);
    out->colourType = png_get_color_type(png, info);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            out->palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
        }
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    // Only a palette's alpha array is kept; the null check skips the single colour key that grey
    // and RGB pictures carry instead.
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr) {
        out->paletteAlpha.assign(alpha, alpha + alphaCount);
    }
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // Rows are stored back to back at libpng's own row length, so depths below 8 bits stay packed.
    out->pixels.resize(rowBytes * out->height);
    for (png_uint_32 y = 0; y < out->height; ++y) {
        png_read_row(png, out->pixels.data() + y * rowBytes, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

Png ReadPng(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    Png out;
    PngSource source{&bytes, 0};
    // An empty byte vector is refused before libpng is started.
    out.ok = !bytes.empty() && Decode(&source, &out);
    return out;
}
