// The PNG half of the picture readers, on libpng.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "import/picture.h"
#include "import/picture_formats.h"
#include "til/decoders.h"
#include "til/export_record.h"

namespace {

// What the reader needs across libpng's long jumps, in plain data: nothing with a destructor may
// live in the frame that setjmp marks.
struct PngRead {
    std::FILE* file = nullptr;
    Picture* picture = nullptr;  // the header's facts; its pixels stay empty
    PictureRows* rows = nullptr;
    Status* refused = nullptr;  // the consumer's refusal of a row, which stopped the read
    std::vector<std::uint8_t>* buffer = nullptr;  // a row, or an interlaced picture whole
    std::uint64_t maxPixels = kMaxImportPixels;
    char error[200] = {};    // libpng's error, the one that stopped the read
    char warning[200] = {};  // the first warning before it
};

void Keep(char (&into)[200], png_const_charp message) {
    if (into[0] == '\0') std::strncpy(into, message != nullptr ? message : "", sizeof into - 1);
}

void OnError(png_structp png, png_const_charp message) {
    Keep(static_cast<PngRead*>(png_get_error_ptr(png))->error, message);
    png_longjmp(png, 1);
}

// The first warning is kept beside the error: the user limits warn before the header is refused,
// and zlib's complaint comes before libpng's.
void OnWarning(png_structp png, png_const_charp message) {
    Keep(static_cast<PngRead*>(png_get_error_ptr(png))->warning, message);
}

// The size the header announces, read before libpng reads on: IHDR is the first chunk, and a
// picture too large is refused from it without reading a byte more.
bool AnnouncedPngSize(std::FILE* file, PictureSize* size) {
    std::uint8_t head[24] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    if (got != sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    auto u32 = [&](int at) {
        return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 |
               std::uint32_t{head[at + 2]} << 8 | head[at + 3];
    };
    *size = {u32(16), u32(20)};
    return true;
}

// Chunks of unknown kinds and text are kept no longer than this; pixels are what matter here.
constexpr png_uint_32 kChunkCacheMax = 128;
constexpr png_alloc_size_t kChunkMallocMax = 8u << 20;

// How tilconv exported the picture, from the text chunks before the pixels.
void ReadExportRecord(png_structp png, png_infop info, Picture& picture) {
    png_textp text = nullptr;
    int count = 0;
    if (png_get_text(png, info, &text, &count) <= 0 || text == nullptr) return;
    constexpr std::size_t kLongestName = 255;
    for (int i = 0; i < count; ++i) {
        if (text[i].key == nullptr || text[i].text == nullptr) continue;
        const std::string_view key(text[i].key);
        const std::string_view words(text[i].text, strnlen(text[i].text, kLongestName + 1));
        if (key == kExportTextAlignment) {
            picture.exportedAlignment = AlignNamed(words);
        } else if (key == kExportTextOriginal && words.size() <= kLongestName) {
            picture.exportedFrom.assign(words);
        }
    }
}

// Reads the header, checks the size and sets the transformations; ReadPixels then reads the
// pixels, growing the buffer as the rows come.
bool Decode(PngRead* read, png_structp png, png_infop info, int* passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, read->file);
    png_set_user_limits(png, kMaxImportSide, kMaxImportSide);
    png_set_chunk_cache_max(png, kChunkCacheMax);
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    png_read_info(png, info);
    Picture& picture = *read->picture;
    ReadExportRecord(png, info, picture);
    picture.width = png_get_image_width(png, info);
    picture.height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    if (picture.PixelCount() > read->maxPixels) png_error(png, "too many pixels");
    picture.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    if (picture.indexed) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) == 0 || count < 1) {
            png_error(png, "an indexed picture without a palette");
        }
        png_bytep alpha = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) == 0) alphaCount = 0;
        // The vectors are sized once, before any pixel is read; a failure here is out of memory.
        for (int i = 0; i < count && i < 256; ++i) {
            picture.paletteColours.push_back({entries[i].red, entries[i].green, entries[i].blue});
        }
        for (int i = 0; i < alphaCount && i < 256; ++i) picture.paletteAlpha.push_back(alpha[i]);
        png_set_packing(png);  // one index a byte, whatever the bit depth
    } else {
        png_set_expand(png);  // grey below 8 bits to 8, a tRNS colour to an alpha channel
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t want = picture.indexed ? 1 : 4;
    if (png_get_rowbytes(png, info) != want * picture.width) {
        png_error(png, "unexpected row layout");
    }
    return true;
}

// Why row `y` (a row of palette indices) cannot be taken: an index past the end of the palette
// has no colour.
bool BadIndex(const Picture& picture, const std::uint8_t* row, std::uint32_t y, Status* why) {
    const std::size_t entries = picture.paletteColours.size();
    for (std::uint32_t x = 0; x < picture.width; ++x) {
        if (row[x] < entries) continue;
        *why = Status::Failure("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                               ") uses palette entry " + std::to_string(row[x]) +
                               " of a palette of " + std::to_string(entries));
        return true;
    }
    return false;
}

// Hands on row `y`; false (the consumer's status kept) when it is refused.
bool HandOn(PngRead* read, std::uint32_t y, const std::uint8_t* row) {
    const Picture& picture = *read->picture;
    Status taken = Status::Ok();
    if (!(picture.indexed && BadIndex(picture, row, y, &taken))) {
        taken = read->rows->Row(y, row);
    }
    if (taken) return true;
    *read->refused = std::move(taken);
    return false;
}

// Reads the rows one at a time and hands each on as it is read. An interlaced file's passes each
// fill in part of every row: it is read whole first, then handed on.
bool ReadPixels(PngRead* read, png_structp png, int passes) {
    if (setjmp(png_jmpbuf(png))) return false;
    const Picture& picture = *read->picture;
    std::vector<std::uint8_t>& buffer = *read->buffer;
    const std::size_t rowBytes = (picture.indexed ? 1 : 4) * std::size_t{picture.width};
    if (passes == 1) {
        buffer.resize(rowBytes);
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            png_read_row(png, buffer.data(), nullptr);
            if (!HandOn(read, y, buffer.data())) return true;
        }
    } else {
        // The first pass visits every row, so the buffer has grown to the whole picture before a
        // later pass needs it; it grows as the rows come, so a file that ends early costs what it
        // held.
        for (int pass = 0; pass < passes; ++pass) {
            for (std::uint32_t y = 0; y < picture.height; ++y) {
                const std::size_t need = rowBytes * (std::size_t{y} + 1);
                if (pass == 0 && buffer.size() < need) {
                    if (buffer.capacity() < need) {
                        buffer.reserve(std::max(
                            need, std::min(2 * buffer.capacity(), rowBytes * picture.height)));
                    }
                    buffer.resize(need);
                }
                png_read_row(png, buffer.data() + rowBytes * y, nullptr);
            }
        }
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            if (!HandOn(read, y, buffer.data() + rowBytes * y)) return true;
        }
    }
    png_read_end(png, nullptr);
    return true;
}

Status ReadPngRows(std::FILE* file, std::uint64_t maxPixels, PictureRows& rows) {
    PictureSize announced;
    if (AnnouncedPngSize(file, &announced) &&
        std::uint64_t{announced.width} * announced.height > maxPixels) {
        return Status::Failure(TooManyPixels(maxPixels), StatusCode::Refused);
    }
    Picture picture;
    std::vector<std::uint8_t> buffer;
    Status refused = Status::Ok();
    PngRead read;
    read.file = file;
    read.picture = &picture;
    read.rows = &rows;
    read.refused = &refused;
    read.buffer = &buffer;
    read.maxPixels = maxPixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
    bool ok = false;
    int passes = 1;
    try {
        ok = Decode(&read, png, info, &passes);
        if (ok) {
            refused = rows.Begin(picture);
            ok = refused && ReadPixels(&read, png, passes);
        }
    } catch (const std::bad_alloc&) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!refused) return refused;
    if (!ok) {
        // libpng's own reader says only "Read Error" when the file ends.
        const bool ended = std::feof(file) != 0 && std::strcmp(read.error, "Read Error") == 0;
        std::string why = ended ? std::string("it ends before its pixels do") : read.error;
        if (read.warning[0] != '\0' && std::strcmp(read.warning, read.error) != 0) {
            why += std::string(" (after the warning: ") + read.warning + ")";
        }
        return Status::Failure("not a readable PNG file: " + why);
    }
    return Status::Ok();
}

bool IsPng(const std::uint8_t* head, std::size_t got, const std::string&) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return got == sizeof kSignature && std::memcmp(head, kSignature, sizeof kSignature) == 0;
}

}  // namespace

const PictureFormat kPngFormat = {"PNG", IsPng, AnnouncedPngSize, ReadPngRows};

PictureRead ReadPngPicture(std::FILE* file, std::uint64_t maxPixels) {
    return CollectPicture(kPngFormat, file, maxPixels);
}
