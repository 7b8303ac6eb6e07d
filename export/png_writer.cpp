#include "export/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>

#include "export/atomic_file.h"
#include "export/picture_source.h"
#include "til/owned_buffer.h"
#include "til/palette.h"

namespace {

// Everything the encoder needs, in plain data: the encoder leaves by a long jump on any libpng
// error, so nothing with a destructor may live in its frame.
struct PngJob {
    const PictureSource* source = nullptr;
    AtomicFile* file = nullptr;
    std::uint8_t* rgbRow = nullptr;  // width x 3 bytes, for the 16-bit kind
    win::ProgressTarget* progress = nullptr;
    char message[200] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
    PngJob* job = static_cast<PngJob*>(png_get_error_ptr(png));
    if (job->message[0] == '\0') {
        std::strncpy(job->message, message != nullptr ? message : "", sizeof job->message - 1);
    }
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
    PngJob* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (!job->file->Write(data, length)) png_error(png, "write failed");
}

// The file is flushed once, when it is committed.
void OnPngFlush(png_structp) {}

bool EncodePng(PngJob* job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::strncpy(job->message, "out of memory", sizeof job->message - 1);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::strncpy(job->message, "out of memory", sizeof job->message - 1);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, job, OnPngWrite, OnPngFlush);

    const PictureSource& source = *job->source;
    const bool indexed = source.kind == PictureSource::Kind::Indexed;
    png_set_IHDR(png, info, source.width, source.height, 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_color entries[256];
        for (unsigned i = 0; i < 256; ++i) {
            Rgb c = PaletteColour(*source.palette, static_cast<std::uint8_t>(i));
            entries[i].red = c.r;
            entries[i].green = c.g;
            entries[i].blue = c.b;
        }
        png_set_PLTE(png, info, entries, 256);
        // Indices are not numbers that change smoothly: filtering them only costs time.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_write_info(png, info);

    StartProgress(job->progress, source.height);
    for (std::uint32_t y = 0; y < source.height; ++y) {
        AdvanceProgress(job->progress, y);
        const std::uint8_t* in = source.Row(y);
        if (indexed) {
            png_write_row(png, in);
            continue;
        }
        std::uint8_t* out = job->rgbRow;
        for (std::uint32_t x = 0; x < source.width; ++x) {
            Rgb c = Colour16(in[0], in[1]);
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            in += 2;
            out += 3;
        }
        png_write_row(png, job->rgbRow);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

int Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return 0;
}

}  // namespace

int WritePng(const char* path, const TilImage& image, std::string* error,
             win::ProgressTarget* progress, Durability durability) {
    PictureSource source;
    SourceStatus status = SelectPictureSource(image, &source);
    if (status != SourceStatus::Ok) return Fail(error, SourceStatusText(status));
    if (source.width == 0 || source.height == 0) return Fail(error, "empty picture");

    OwnedBuffer<std::uint8_t> rgbRow;
    if (source.kind == PictureSource::Kind::Direct16 &&
        !rgbRow.Allocate(std::uint64_t{source.width} * 3)) {
        return Fail(error, "out of memory");
    }

    AtomicFile file;
    if (!file.Create(path, durability)) {
        return Fail(error,
                    std::string("cannot create the output file: ") + std::strerror(file.error()));
    }
    PngJob job;
    job.source = &source;
    job.file = &file;
    job.rgbRow = rgbRow.data();
    job.progress = progress;
    if (!EncodePng(&job)) {
        if (file.error() != 0) {
            return Fail(error,
                        std::string("cannot write the file: ") + std::strerror(file.error()));
        }
        return Fail(error, std::string("libpng: ") + job.message);
    }
    if (!file.Commit()) {
        return Fail(error, std::string("cannot write the file: ") + std::strerror(file.error()));
    }
    return 1;
}
