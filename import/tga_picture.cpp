// The TGA half of the picture readers, on stb_image (Debian's libstb-dev) with its TGA loader
// only: the prebuilt libstb would take a JPEG or a GIF for a TGA file, so the header is compiled
// here with every other loader left out.
#include <cstdio>
#include <cstring>

#include "import/picture.h"
#include "til/file_io.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 65535
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// The file under stb_image's callbacks. stb_image reads a file that ends early as if it went on
// with zero bytes; `ranOut` notes that it asked for bytes past the end, so such a file is refused.
struct TgaStream {
    std::FILE* file = nullptr;
    bool ranOut = false;
};

// stb_image fills its buffer with reads of this many bytes; a short one is the end of the file.
constexpr int kRefillBytes = 128;

int ReadBytes(void* user, char* data, int size) {
    TgaStream* stream = static_cast<TgaStream*>(user);
    const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(size), stream->file);
    // A refill may come back short at the end of a whole file; any other read wants every byte.
    if (got == 0 || (size != kRefillBytes && got < static_cast<std::size_t>(size))) {
        if (size > 0) stream->ranOut = true;
    }
    return static_cast<int>(got);
}

void SkipBytes(void* user, int count) {
    TgaStream* stream = static_cast<TgaStream*>(user);
    std::fseek(stream->file, count, SEEK_CUR);
}

int AtEnd(void* user) {
    TgaStream* stream = static_cast<TgaStream*>(user);
    const int c = std::fgetc(stream->file);
    if (c == EOF) return 1;
    std::ungetc(c, stream->file);
    return 0;
}

constexpr stbi_io_callbacks kCallbacks = {ReadBytes, SkipBytes, AtEnd};

std::string Reason(const char* what) {
    const char* why = stbi_failure_reason();
    return std::string(what) + (why != nullptr ? std::string(": ") + why : std::string());
}

}  // namespace

bool AnnouncedTgaSize(std::FILE* file, std::uint64_t* pixels) {
    TgaStream stream;
    stream.file = file;
    int width = 0, height = 0, channels = 0;
    const int known = stbi_info_from_callbacks(&kCallbacks, &stream, &width, &height, &channels);
    std::rewind(file);
    if (known == 0 || width < 0 || height < 0) return false;
    *pixels = std::uint64_t(width) * std::uint64_t(height);
    return true;
}

PictureRead ReadTgaPicture(std::FILE* file, std::uint64_t maxPixels) {
    PictureRead result;
    TgaStream stream;
    stream.file = file;
    int width = 0, height = 0, channels = 0;
    // The header alone first: a picture too large is refused before its pixels are asked for.
    if (stbi_info_from_callbacks(&kCallbacks, &stream, &width, &height, &channels) == 0) {
        result.error = Reason("not a readable TGA file");
        return result;
    }
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (width <= 0 || height <= 0) {
        result.error = "not a readable TGA file: empty picture";
        return result;
    }
    if (pixels > maxPixels) {
        result.error = TooManyPixels(maxPixels) + " (" + std::to_string(width) + " x " +
                       std::to_string(height) + ")";
        return result;
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        result.error = "cannot read the file again from its start";
        return result;
    }
    stream.ranOut = false;
    stbi_uc* data = stbi_load_from_callbacks(&kCallbacks, &stream, &width, &height, &channels, 4);
    if (data == nullptr) {
        result.error = Reason("not a readable TGA file");
        return result;
    }
    if (stream.ranOut) {
        stbi_image_free(data);
        result.error = "not a readable TGA file: it ends before its pixels do";
        return result;
    }
    Picture& picture = result.picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    // Bit 5 of the image descriptor: rows stored from the top; clear, from the bottom up.
    constexpr std::uint64_t kDescriptorOffset = 17;
    picture.bottomUpFile = (ReadU8At(file, kDescriptorOffset) & 0x20) == 0;
    try {
        picture.rgba.assign(data, data + 4 * pixels);
    } catch (const std::bad_alloc&) {
        result.picture = Picture{};
        result.error = "out of memory";
    }
    stbi_image_free(data);
    return result;
}
