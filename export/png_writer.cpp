#include "export/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>

#include "export/picture_source.h"
#include "output/atomic_file.h"
#include "til/owned_buffer.h"
#include "til/palette.h"
#include "til/row_coverage.h"
#include "til/til_header.h"

namespace {

// Where the encoder takes its rows from, one at a time, top row first. A feed owns whatever
// buffers it fills; it never throws.
class RowFeed {
  public:
    virtual ~RowFeed() = default;
    virtual const std::uint8_t* Row(std::uint32_t y) = 0;
};

// Everything the encoder needs, in plain data: the encoder leaves by a long jump on any libpng
// error, so nothing with a destructor may live in its frame.
struct PngJob {
    RowFeed* feed = nullptr;
    AtomicFile* file = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    const Palette* palette = nullptr;  // written as PLTE, for an indexed picture
    bool entry0Transparent = false;    // a tRNS chunk that makes palette entry 0 transparent
    png_textp text = nullptr;          // text chunks before the pixels
    int textCount = 0;
    Progress* progress = nullptr;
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

// The compression every PNG is written with. The difference to the pixel on the left (the Sub
// filter) turns the runs that pictures of this game are made of (flat areas, blocks of one index)
// into runs of zeros, and deflate's run-length strategy at level 1 packs those almost as small as
// the default settings do, at several times their speed: for a 2048 x 2048 picture of 16 x 16
// blocks with noise, about 0.8 of Pillow's default file size in a sixth of the time.
void SetCompression(png_structp png) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
}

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

    png_set_IHDR(png, info, job->width, job->height, 8, job->colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job->palette != nullptr) {
        png_color entries[256];
        for (unsigned i = 0; i < 256; ++i) {
            Rgb c = PaletteColour(*job->palette, static_cast<std::uint8_t>(i));
            entries[i].red = c.r;
            entries[i].green = c.g;
            entries[i].blue = c.b;
        }
        png_set_PLTE(png, info, entries, 256);
        if (job->entry0Transparent) {
            png_byte alpha[1] = {0};
            png_set_tRNS(png, info, alpha, 1, nullptr);
        }
    }
    if (job->textCount > 0) png_set_text(png, info, job->text, job->textCount);
    SetCompression(png);
    png_write_info(png, info);

    StartProgress(job->progress, job->height);
    for (std::uint32_t y = 0; y < job->height; ++y) {
        AdvanceProgress(job->progress, y);
        png_write_row(png, job->feed->Row(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Runs the encoder into a new file at `path`, which appears only when every byte is written.
Status WriteJob(const char* path, PngJob& job, OutputOptions output) {
    AtomicFile file(output.refusals);
    if (!file.Create(path, output.durability, output.existing)) {
        return Status::SystemFailure(std::string("cannot create ") + path + ": " + file.Reason(),
                                     file.error(), StatusCode::CannotCreate);
    }
    job.file = &file;
    if (!EncodePng(&job)) {
        if (file.error() != 0) {
            return Status::SystemFailure(std::string("cannot write ") + path + ": " + file.Reason(),
                                         file.error(), StatusCode::WriteFailed);
        }
        return Status::Failure(std::string("libpng: ") + job.message);
    }
    if (!file.Commit()) {
        return Status::SystemFailure(std::string("cannot write ") + path + ": " + file.Reason(),
                                     file.error(), StatusCode::WriteFailed);
    }
    return Status::Ok();
}

Status Refused(const char* why) { return Status::Failure(why, StatusCode::Refused); }
Status NoMemory() { return Status::Failure("out of memory", StatusCode::NoMemory); }

// The stored indices, as they are.
class IndexFeed final : public RowFeed {
  public:
    explicit IndexFeed(const PictureSource& source) : source_(source) {}
    const std::uint8_t* Row(std::uint32_t y) override { return source_.Row(y); }

  private:
    const PictureSource& source_;
};

// 16-bit pixels widened to red, green and blue.
class Direct16Feed final : public RowFeed {
  public:
    Direct16Feed(const PictureSource& source, std::uint8_t* rgbRow)
        : source_(source), rgbRow_(rgbRow) {}
    const std::uint8_t* Row(std::uint32_t y) override {
        const std::uint8_t* in = source_.Row(y);
        std::uint8_t* out = rgbRow_;
        for (std::uint32_t x = 0; x < source_.width; ++x) {
            Rgb c = Colour16(in[0], in[1]);
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            in += 2;
            out += 3;
        }
        return rgbRow_;
    }

  private:
    const PictureSource& source_;
    std::uint8_t* rgbRow_;
};

// Palette colours with an alpha that is opaque where a row covers the cell and zero elsewhere.
class CoverageAlphaFeed final : public RowFeed {
  public:
    CoverageAlphaFeed(const PictureSource& source, const TilImage& image, std::uint8_t* rgbaRow)
        : source_(source), image_(image), rgbaRow_(rgbaRow) {}
    const std::uint8_t* Row(std::uint32_t y) override {
        const std::uint8_t* in = source_.Row(y);
        const CoveredSpan span = CoveredColumns(image_.rowPlacement[y], image_.imgX);
        std::uint8_t* out = rgbaRow_;
        for (std::uint32_t x = 0; x < source_.width; ++x) {
            const Rgb c = PaletteColour(*source_.palette, in[x]);
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = x >= span.from && x < span.to ? 255 : 0;
            out += 4;
        }
        return rgbaRow_;
    }

  private:
    const PictureSource& source_;
    const TilImage& image_;
    std::uint8_t* rgbaRow_;
};

class RgbRowsFeed final : public RowFeed {
  public:
    explicit RgbRowsFeed(RgbRows& rows) : rows_(rows) {}
    const std::uint8_t* Row(std::uint32_t y) override { return rows_.Row(y); }

  private:
    RgbRows& rows_;
};

enum class Transparency {
    None,    // every cell is covered: nothing to mark
    Entry0,  // indexed, palette entry 0 transparent
    Alpha,   // RGBA
};

Transparency ChooseTransparency(const PictureSource& source, const TilImage& image) {
    const UncoveredCells cells = FindUncoveredCells(image, source.pixels);
    if (!cells.any) return Transparency::None;
    return cells.MarkedByIndex0() ? Transparency::Entry0 : Transparency::Alpha;
}

}  // namespace

Status WritePng(const char* path, const TilImage& image, Progress* progress, OutputOptions output) {
    return WritePng(path, image, PngOptions{}, progress, output);
}

Status WritePng(const char* path, const TilImage& image, const PngOptions& options,
                Progress* progress, OutputOptions output) {
    const Result<PictureSource> found = SelectPictureSource(image);
    if (!found) return found.status();
    const PictureSource& source = *found;
    if (source.width == 0 || source.height == 0) return Refused("empty picture");

    Transparency transparency = Transparency::None;
    if (options.transparent && HasRows(source.kind)) {
        if (!HasRowPlacements(image)) return Refused("the row placements do not cover the picture");
        transparency = ChooseTransparency(source, image);
    }

    PngJob job;
    job.width = source.width;
    job.height = source.height;
    job.progress = progress;
    std::vector<png_text> text;
    for (const auto& [keyword, words] : options.text) {
        png_text chunk{};
        const bool ascii = std::all_of(words.begin(), words.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        chunk.compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(keyword.c_str());  // libpng copies, never writes
        chunk.text = const_cast<char*>(words.c_str());
        chunk.text_length = ascii ? words.size() : 0;
        chunk.itxt_length = ascii ? 0 : words.size();
        text.push_back(chunk);
    }
    job.text = text.data();
    job.textCount = static_cast<int>(text.size());
    OwnedBuffer<std::uint8_t> row;
    if (!source.Paletted()) {
        if (!row.Allocate(std::uint64_t{source.width} * 3)) return NoMemory();
        Direct16Feed feed(source, row.data());
        job.feed = &feed;
        job.colourType = PNG_COLOR_TYPE_RGB;
        return WriteJob(path, job, output);
    }
    if (transparency == Transparency::Alpha) {
        if (!row.Allocate(std::uint64_t{source.width} * 4)) return NoMemory();
        CoverageAlphaFeed feed(source, image, row.data());
        job.feed = &feed;
        job.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        return WriteJob(path, job, output);
    }
    IndexFeed feed(source);
    job.feed = &feed;
    job.colourType = PNG_COLOR_TYPE_PALETTE;
    job.palette = source.palette;
    job.entry0Transparent = transparency == Transparency::Entry0;
    return WriteJob(path, job, output);
}

Status WriteRgbPng(const char* path, RgbRows& rows, OutputOptions output) {
    if (rows.Width() == 0 || rows.Height() == 0) return Refused("empty picture");
    RgbRowsFeed feed(rows);
    PngJob job;
    job.feed = &feed;
    job.width = rows.Width();
    job.height = rows.Height();
    job.colourType = rows.HasAlpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    return WriteJob(path, job, output);
}
