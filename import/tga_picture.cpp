// The TGA half of the picture readers, on stb_image (Debian's libstb-dev) with its TGA loader
// only: the prebuilt libstb would take a JPEG or a GIF for a TGA file, so the header is compiled
// here with every other loader left out.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

namespace {

// The pixel data, walked before stb_image is given the file: stb_image takes the whole picture's
// memory first and reads a file that ends early as zeros, and it turns an index past the colour
// map into entry 0 and lets a run-length packet run on past the last pixel. Here the file is
// read once, a chunk at a time, and such a file is refused at the cost of what it holds.
class TgaWalk {
  public:
    TgaWalk(std::FILE* file, std::uint64_t length) : file_(file), length_(length) {}

    // Why the file is refused; Ok when it is not.
    Status Check();

  private:
    // The next `count` bytes, little-endian, as one value; false at the end of the file.
    bool Next(int count, std::uint32_t* value);
    std::string Position(std::uint64_t pixel) const {
        const std::uint64_t x = pixel % width_, stored = pixel / width_;
        const std::uint64_t y = bottomUp_ ? height_ - 1 - stored : stored;
        // Appended piece by piece: GCC 12's -Wrestrict misfires on "(" + std::to_string(...)
        // in a Release build.
        std::string text = "(";
        text += std::to_string(x);
        text += ", ";
        text += std::to_string(y);
        text += ')';
        return text;
    }
    std::string BadIndex(std::uint64_t pixel, std::uint32_t index) const {
        return "pixel " + Position(pixel) + " uses palette entry " + std::to_string(index) +
               " of a palette of " + std::to_string(paletteLength_);
    }

    std::FILE* file_;
    std::uint64_t length_;
    std::vector<std::uint8_t> chunk_;
    std::size_t at_ = 0;
    std::uint64_t width_ = 0, height_ = 0;
    bool bottomUp_ = false;
    std::uint32_t paletteLength_ = 0;
};

bool TgaWalk::Next(int count, std::uint32_t* value) {
    *value = 0;
    for (int i = 0; i < count; ++i) {
        if (at_ == chunk_.size()) {
            chunk_.resize(64 * 1024);
            chunk_.resize(std::fread(chunk_.data(), 1, chunk_.size(), file_));
            at_ = 0;
            if (chunk_.empty()) return false;
        }
        *value |= std::uint32_t{chunk_[at_++]} << (8 * i);
    }
    return true;
}

// Bytes a value of `bits` takes in the file, as stb_image reads it.
int BytesOf(int bits) { return bits == 15 ? 2 : (bits + 7) / 8; }

Status TgaWalk::Check() {
    std::uint8_t head[18] = {};
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, file_) != sizeof head) {
        return Status::Failure("not a readable TGA file: it ends inside its header");
    }
    const auto u16 = [&](int at) {
        return std::uint32_t{head[at]} | std::uint32_t{head[at + 1]} << 8;
    };
    const bool indexed = head[1] != 0;
    const bool rle = head[2] >= 8;
    const std::uint32_t paletteStart = u16(3);
    paletteLength_ = u16(5);
    width_ = u16(12);
    height_ = u16(14);
    bottomUp_ = (head[17] & 0x20) == 0;
    const std::uint64_t pixels = width_ * height_;
    const int pixelBytes = indexed ? (head[16] == 8 ? 1 : 2) : BytesOf(head[16]);
    std::uint64_t dataStart = sizeof head + head[0];
    if (indexed) dataStart += paletteStart + std::uint64_t{paletteLength_} * BytesOf(head[7]);
    constexpr char kCut[] = "not a readable TGA file: it ends before its pixels do";
    if (!rle) {
        if (dataStart + pixels * pixelBytes > length_) return Status::Failure(kCut);
        if (!indexed) return Status::Ok();
    }
    if (std::fseek(file_, static_cast<long>(dataStart), SEEK_SET) != 0)
        return Status::Failure(kCut);
    std::uint32_t value = 0;
    for (std::uint64_t pixel = 0; pixel < pixels;) {
        std::uint64_t count = 1;
        bool repeated = false;
        if (rle) {
            if (!Next(1, &value)) return Status::Failure(kCut);
            count = 1 + (value & 127);
            repeated = (value & 128) != 0;
            if (pixel + count > pixels) {
                return Status::Failure("not a readable TGA file: a run-length packet at pixel " +
                                       Position(pixel) + " runs past the picture's last pixel");
            }
        }
        for (std::uint64_t k = 0; k < (repeated ? 1 : count); ++k) {
            if (!Next(pixelBytes, &value)) return Status::Failure(kCut);
            if (indexed && value >= paletteLength_) {
                return Status::Failure(BadIndex(pixel + k, value));
            }
        }
        pixel += count;
    }
    return Status::Ok();
}

}  // namespace

bool AnnouncedTgaSize(std::FILE* file, PictureSize* size) {
    TgaStream stream;
    stream.file = file;
    int width = 0, height = 0, channels = 0;
    const int known = stbi_info_from_callbacks(&kCallbacks, &stream, &width, &height, &channels);
    std::rewind(file);
    if (known == 0 || width < 0 || height < 0) return false;
    *size = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    return true;
}

PictureRead ReadTgaPicture(std::FILE* file, std::uint64_t maxPixels) {
    TgaStream stream;
    stream.file = file;
    int width = 0, height = 0, channels = 0;
    // The header alone first: a picture too large is refused before its pixels are asked for.
    if (stbi_info_from_callbacks(&kCallbacks, &stream, &width, &height, &channels) == 0) {
        return Status::Failure(Reason("not a readable TGA file"));
    }
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (width <= 0 || height <= 0) {
        return Status::Failure("not a readable TGA file: empty picture");
    }
    if (pixels > maxPixels) {
        return Status::Failure(TooManyPixels(maxPixels) + " (" + std::to_string(width) + " x " +
                                   std::to_string(height) + ")",
                               StatusCode::Refused);
    }
    const std::int64_t length = FileLength(file);
    if (Status refused = TgaWalk(file, length > 0 ? static_cast<std::uint64_t>(length) : 0).Check();
        !refused) {
        return refused;
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return Status::Failure("cannot read the file again from its start");
    }
    stream.ranOut = false;
    stbi_uc* data = stbi_load_from_callbacks(&kCallbacks, &stream, &width, &height, &channels, 4);
    if (data == nullptr) {
        return Status::Failure(Reason("not a readable TGA file"));
    }
    if (stream.ranOut) {
        stbi_image_free(data);
        return Status::Failure("not a readable TGA file: it ends before its pixels do");
    }
    Picture picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    // Bit 5 of the image descriptor: rows stored from the top; clear, from the bottom up.
    constexpr std::uint64_t kDescriptorOffset = 17;
    picture.bottomUpFile = (ReadU8At(file, kDescriptorOffset) & 0x20) == 0;
    try {
        picture.rgba.assign(data, data + 4 * pixels);
    } catch (const std::bad_alloc&) {
        stbi_image_free(data);
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
    stbi_image_free(data);
    return picture;
}
