/*
 * Reads a palette file whole into memory, up to kMaxPaletteFileBytes, then tells its format from
 * its content and name and takes its 256 colours. An indexed PNG's colours come from its PLTE
 * chunk, with libpng reading from the bytes already held; every other format goes to
 * ParsePaletteText. libpng reports errors by long-jumping back to the setjmp in ReadHead, so
 * everything the callbacks need is kept in PaletteRead, which is plain data.
 */
#include "import/palette_import.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "til/caps.h"
#include "til/file_io.h"
#include "til/folder_files.h"

namespace {

// What the reader needs across libpng's long jumps, in plain data.
struct PaletteRead {
    // The file held whole, and how far libpng has read into it; ReadBytes moves `at` on only after
    // checking that enough bytes remain, so it never passes the end.
    const std::string* bytes = nullptr;
    std::size_t at = 0;
    // The first error libpng reports, kept as the failure's reason; later errors do not replace
    // it.
    char error[200] = {};
    // These point into libpng's info struct, so the colours are copied out before
    // png_destroy_read_struct frees it.
    png_colorp entries = nullptr;
    int count = 0;
    int colourType = 0;
};

// Never returns: it keeps the message and jumps back to the setjmp in ReadHead.
void OnError(png_structp png, png_const_charp message) {
    auto* read = static_cast<PaletteRead*>(png_get_error_ptr(png));
    if (read->error[0] == '\0') {
        std::strncpy(read->error, message != nullptr ? message : "", sizeof read->error - 1);
    }
    png_longjmp(png, 1);
}

// Warnings are dropped: only an error stops the palette read.
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep into, png_size_t length) {
    auto* read = static_cast<PaletteRead*>(png_get_io_ptr(png));
    // A short read is an error rather than a partial copy: with 10 bytes left and 16 asked for,
    // libpng is stopped through OnError.
    if (read->bytes->size() - read->at < length) png_error(png, "it ends before its palette does");
    std::memcpy(into, read->bytes->data() + read->at, length);
    read->at += length;
}

// Reads the chunks up to the first of the pixels; the palette is among them.
bool ReadHead(PaletteRead* read, png_structp png, png_infop info) {
    // setjmp returns nonzero when OnError jumps back, so any libpng failure below ends as false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, read, ReadBytes);
    // No chunk may ask for more memory than the whole file is allowed to hold.
    png_set_chunk_malloc_max(png, kMaxPaletteFileBytes);
    png_read_info(png, info);
    read->colourType = png_get_color_type(png, info);
    // A PNG without PLTE leaves a count of 0, which the caller refuses as not 256 entries.
    if (png_get_PLTE(png, info, &read->entries, &read->count) == 0) read->count = 0;
    return true;
}

}  // namespace

Result<std::string> ReadPaletteFileBytes(const std::string& path) {
    std::FILE* file = nullptr;
    std::int64_t size = 0;
    if (Status opened = OpenRegularFile(path.c_str(), &file, &size); !opened) return opened;
    // A negative size is refused along with an oversized one, before any memory is taken for it.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxPaletteFileBytes) {
        std::fclose(file);
        return Status::Failure("it is larger than a palette file may be (" +
                                   std::to_string(kMaxPaletteFileBytes) + " bytes)",
                               StatusCode::Refused);
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    // A file that grew since it was looked at is refused too; one that shrank is read as it is.
    const bool longer = got == bytes.size() && std::fgetc(file) != EOF;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return Status::Failure("cannot read it");
    if (longer) {
        return Status::Failure("it is larger than a palette file may be (" +
                                   std::to_string(kMaxPaletteFileBytes) + " bytes)",
                               StatusCode::Refused);
    }
    // A file that shrank since its size was taken yields fewer bytes, and the string is cut to
    // what was read.
    bytes.resize(got);
    return bytes;
}

Result<PaletteColours> PngPaletteColours(const std::string& bytes) {
    PaletteRead read;
    read.bytes = &bytes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
    // The colours are copied only for a successful read of an indexed PNG with exactly 256
    // entries, and before the read struct is destroyed.
    const bool ok = ReadHead(&read, png, info);
    PaletteColours colours{};
    const int count = read.count;
    if (ok && read.colourType == PNG_COLOR_TYPE_PALETTE && count == 256) {
        for (int i = 0; i < count; ++i) {
            colours[i] = {read.entries[i].red, read.entries[i].green, read.entries[i].blue};
        }
    }
    const int colourType = read.colourType;
    png_destroy_read_struct(&png, &info, nullptr);
    // The checks run in a fixed order: unreadable, then not indexed, then the wrong count. A
    // true-colour PNG that carries a suggested PLTE is therefore refused as not indexed.
    if (!ok) return Status::Failure(std::string("not a readable PNG file: ") + read.error);
    if (colourType != PNG_COLOR_TYPE_PALETTE) {
        return Status::Failure("not an indexed PNG: it has no palette of its own to take");
    }
    if (count != 256) {
        return Status::Failure("its palette (PLTE) holds " + std::to_string(count) +
                               " entries; a palette has exactly 256");
    }
    return colours;
}

Result<PaletteColours> ReadForeignPalette(const std::string& path) {
    Result<std::string> bytes = ReadPaletteFileBytes(path);
    if (!bytes) return bytes.status();
    // An empty file is refused before any format is looked for.
    if (bytes->empty()) return Status::Failure("an empty file, not a palette");
    const std::optional<PaletteFormat> format = PaletteFormatOf(*bytes, NameOf(path));
    if (!format) {
        return Status::Failure(
            "not a palette file that is read here (a GIMP palette .gpl, a JASC-PAL .pal, an Adobe "
            "colour table .act, or an indexed PNG)",
            StatusCode::Refused);
    }
    // A PNG is read from the bytes already held; every other format is parsed by ParsePaletteText
    // with the format found.
    if (*format == PaletteFormat::Png) return PngPaletteColours(*bytes);
    return ParsePaletteText(*format, *bytes);
}
