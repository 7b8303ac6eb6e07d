// The module's exports: plain C functions over the web codec (web_codec.h), called by the
// JavaScript wrapper (quorvex-til-api.js). Bytes come in by pointer into module memory; each call
// returns a result that the wrapper reads through the getters and frees with qtil_free. The field
// and buffer numbers below are the wrapper's too: keep them in step.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "til/til_header.h"
#include "web/module/web_codec.h"

namespace {

struct WebResult {
    std::string error;
    WebHeader header;
    std::unique_ptr<WebPicture> picture;
    std::unique_ptr<WebThumbnail> thumbnail;
    OwnedBuffer<std::uint8_t> bytes;  // toTga
    ImportedTil encoded;              // fromRgba
};

enum Field : int {
    kFieldType = 0,
    kFieldSub = 1,
    kFieldWidth = 2,
    kFieldHeight = 3,
    kFieldPaletted = 4,
    kFieldThumbnailWidth = 5,
    kFieldThumbnailHeight = 6,
};

enum Buffer : int {
    kBufferRgba = 0,
    kBufferIndices = 1,
    kBufferPalette = 2,
    kBufferBytes = 3,  // the TGA file or the encoded .til file
    kBufferError = 4,
    kBufferPaletteFile = 5,
    kBufferThumbnail = 6,
};

std::optional<WebBytes> Optional(const std::uint8_t* data, std::size_t size, int given) {
    if (given == 0) return std::nullopt;
    return WebBytes{data, size};
}

WebResult* Finish(WebResult* result, std::optional<std::string> failure) {
    if (failure) result->error = *failure;
    return result;
}

WebOptions Options(const std::uint8_t* palette, std::size_t paletteSize, int hasPalette,
                   int align) {
    WebOptions options;
    options.palette = Optional(palette, paletteSize, hasPalette);
    options.alignMode = static_cast<RowAlign>(align);
    return options;
}

}  // namespace

extern "C" {

// `data`: the file's first bytes (up to qtil_header_bytes), `tail`: its last (up to
// qtil_tail_bytes), `fileSize`: its length.
EMSCRIPTEN_KEEPALIVE WebResult* qtil_header(const std::uint8_t* data, std::size_t size,
                                            const std::uint8_t* tail, std::size_t tailSize,
                                            double fileSize) {
    auto* result = new WebResult;
    const WebFileEnd end{{tail, tailSize}, static_cast<std::uint64_t>(fileSize)};
    return Finish(result, WebReadHeader({data, size}, &result->header, end));
}

EMSCRIPTEN_KEEPALIVE WebResult* qtil_decode(const std::uint8_t* data, std::size_t size,
                                            const std::uint8_t* palette, std::size_t paletteSize,
                                            int hasPalette, int align) {
    auto* result = new WebResult;
    result->picture = std::make_unique<WebPicture>();
    const std::optional<std::string> failure = WebDecode(
        {data, size}, Options(palette, paletteSize, hasPalette, align), result->picture.get());
    result->header = result->picture->header;
    return Finish(result, failure);
}

// The thumbnail of a picture whose longer side is at most `box`.
EMSCRIPTEN_KEEPALIVE WebResult* qtil_thumbnail(const std::uint8_t* data, std::size_t size,
                                               const std::uint8_t* palette,
                                               std::size_t paletteSize, int hasPalette, int align,
                                               std::uint32_t box) {
    auto* result = new WebResult;
    result->thumbnail = std::make_unique<WebThumbnail>();
    const std::optional<std::string> failure =
        WebMakeThumbnail({data, size}, Options(palette, paletteSize, hasPalette, align), box,
                         result->thumbnail.get());
    result->header = result->thumbnail->header;
    return Finish(result, failure);
}

EMSCRIPTEN_KEEPALIVE WebResult* qtil_to_tga(const std::uint8_t* data, std::size_t size,
                                            const std::uint8_t* palette, std::size_t paletteSize,
                                            int hasPalette, int align) {
    auto* result = new WebResult;
    return Finish(result, WebToTga({data, size}, Options(palette, paletteSize, hasPalette, align),
                                   &result->bytes));
}

// `alphaThreshold` 0: none given.
EMSCRIPTEN_KEEPALIVE WebResult* qtil_encode(const std::uint8_t* rgba, std::size_t size,
                                            std::uint32_t width, std::uint32_t height,
                                            const std::uint8_t* like, std::size_t likeSize,
                                            int hasLike, const char* kind,
                                            const std::uint8_t* palette, std::size_t paletteSize,
                                            int hasPalette, std::int32_t paletteNumber, int align,
                                            int nearest, int alphaThreshold) {
    auto* result = new WebResult;
    WebEncodeOptions options;
    options.like = Optional(like, likeSize, hasLike);
    options.kind = kind != nullptr ? kind : "";
    options.palette = Optional(palette, paletteSize, hasPalette);
    options.paletteNumber = paletteNumber;
    options.alignMode = static_cast<RowAlign>(align);
    options.settings.nearest = nearest != 0;
    if (alphaThreshold != 0) options.settings.alphaThreshold = alphaThreshold;
    return Finish(result, WebEncode({rgba, size}, width, height, options, &result->encoded));
}

EMSCRIPTEN_KEEPALIVE std::int32_t qtil_field(const WebResult* result, int field) {
    switch (field) {
        case kFieldType:
            return result->header.type;
        case kFieldSub:
            return result->header.sub;
        case kFieldWidth:
            return result->header.width;
        case kFieldHeight:
            return result->header.height;
        case kFieldPaletted:
            return result->picture && result->picture->paletted ? 1 : 0;
        case kFieldThumbnailWidth:
            return result->thumbnail ? static_cast<std::int32_t>(result->thumbnail->width) : 0;
        case kFieldThumbnailHeight:
            return result->thumbnail ? static_cast<std::int32_t>(result->thumbnail->height) : 0;
        default:
            return 0;
    }
}

// Where a buffer of the result lies in module memory (null when it has none), and its size.
EMSCRIPTEN_KEEPALIVE const void* qtil_buffer(const WebResult* result, int buffer) {
    const WebPicture* picture = result->picture.get();
    switch (buffer) {
        case kBufferRgba:
            return picture != nullptr ? picture->rgba.data() : nullptr;
        case kBufferIndices:
            return picture != nullptr && picture->paletted ? picture->indices : nullptr;
        case kBufferPalette:
            return picture != nullptr && picture->paletted ? picture->palette : nullptr;
        case kBufferBytes:
            return result->bytes.exists() ? static_cast<const void*>(result->bytes.data())
                                          : static_cast<const void*>(result->encoded.bytes.data());
        case kBufferError:
            return result->error.data();
        case kBufferPaletteFile:
            return result->header.paletteFile.data();
        case kBufferThumbnail:
            return result->thumbnail && result->thumbnail->rgba.exists()
                       ? result->thumbnail->rgba.data()
                       : nullptr;
        default:
            return nullptr;
    }
}

EMSCRIPTEN_KEEPALIVE std::size_t qtil_buffer_size(const WebResult* result, int buffer) {
    const WebPicture* picture = result->picture.get();
    const std::size_t pixels =
        picture != nullptr ? static_cast<std::size_t>(picture->rgba.size()) : 0;
    switch (buffer) {
        case kBufferRgba:
            return 4 * pixels;
        case kBufferIndices:
            return picture != nullptr && picture->paletted ? pixels : 0;
        case kBufferPalette:
            return picture != nullptr && picture->paletted ? sizeof picture->palette : 0;
        case kBufferBytes:
            return result->bytes.exists() ? result->bytes.size() : result->encoded.bytes.size();
        case kBufferError:
            return result->error.size();
        case kBufferPaletteFile:
            return result->header.paletteFile.size();
        case kBufferThumbnail:
            return result->thumbnail ? 4 * static_cast<std::size_t>(result->thumbnail->rgba.size())
                                     : 0;
        default:
            return 0;
    }
}

EMSCRIPTEN_KEEPALIVE void qtil_free(WebResult* result) { delete result; }

// How many bytes of a file the wrapper copies in at most: the first and the last for qtil_header;
// for a decode, a file longer than the limit is passed by its length alone (and refused).
EMSCRIPTEN_KEEPALIVE std::uint32_t qtil_header_bytes() { return kWebHeadBytes; }
EMSCRIPTEN_KEEPALIVE std::uint32_t qtil_tail_bytes() { return kForeignTailBytes; }
EMSCRIPTEN_KEEPALIVE double qtil_max_file_bytes() { return static_cast<double>(kWebMaxFileBytes); }

}  // extern "C"
