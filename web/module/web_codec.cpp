#include "web/module/web_codec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "export/area_downscale.h"
#include "export/picture_source.h"
#include "export/tga_format.h"
#include "import/original_target.h"
#include "import/picture.h"
#include "import/til_template.h"
#include "til/decoders.h"
#include "til/file_report.h"
#include "til/palette.h"
#include "til/progress.h"
#include "til/row_coverage.h"
#include "til/texts.h"
#include "til/til_header.h"
#include "til/til_open.h"

namespace {

Status Refused(std::string reason) {
    return Status::Failure(std::move(reason), StatusCode::Refused);
}

Status TooManyWebPixels(std::uint64_t pixels) {
    StatusFacts facts;
    facts.pixels = pixels;
    return Refused("the picture has more than " + std::to_string(kWebMaxPixels) + " pixels")
        .WithFacts(std::move(facts));
}

std::string TooLongText() {
    return "the .til file is longer than the " + std::to_string(kWebMaxFileBytes) +
           " bytes a stream may have";
}

// The palette file a picture needs and was not given: the caller gives its bytes as the palette.
Status NoPaletteGiven(std::string reason, const std::string& fileName) {
    StatusFacts facts;
    facts.fileName = fileName;
    return Status::Failure(std::move(reason) + ": no palette was given", StatusCode::NoPalette)
        .WithFacts(std::move(facts))
        .WithHint(StatusHint::GivePaletteFile);
}

// A "rb" stream over bytes the caller keeps. An empty file reads as a file of one zero byte
// would: every header field is 0, so its type (0) is refused before anything else is read.
std::FILE* OpenBytes(WebBytes bytes) {
    static std::uint8_t nothing[1] = {0};
    if (bytes.size == 0) return fmemopen(nothing, 1, "rb");
    return fmemopen(const_cast<std::uint8_t*>(bytes.data), bytes.size, "rb");
}

Status CannotRead(const char* what) {
    const int error = errno;
    return Status::SystemFailure(std::string("cannot read ") + what + ": " + std::strerror(error),
                                 error);
}

// A palette file's bytes read into `palette` as a palette file is loaded: its block from byte 0;
// what the bytes do not hold reads as 0, and a block wholly past their end changes nothing.
void LoadPaletteBytes(WebBytes bytes, Palette& palette) {
    if (bytes.size == 0) return;
    if (std::FILE* stream = OpenBytes(bytes)) {
        ReadPaletteBlock(stream, 0, palette);
        std::fclose(stream);
    }
}

// The end of a file given whole.
WebFileEnd EndOf(WebBytes file) {
    const std::size_t tail = std::min(file.size, kForeignTailBytes);
    return {{file.data + (file.size - tail), tail}, file.size};
}

// A file whose type has no decoder, named as tilconv names it when its bytes tell what it is (a
// PNG or TGA picture, a palette file, an empty file ...), else by its type number. Its name is not
// known here: a palette file is told by its length.
std::string NotATilFile(const TilImage& image, WebBytes head, const WebFileEnd& end) {
    const ForeignFile foreign =
        RecogniseForeignBytes(head.data, std::min(head.size, kForeignHeadBytes), end.tail.data,
                              end.tail.size, end.size, "");
    if (foreign.kind != ForeignFile::Kind::Unknown) return foreign.what + ", not a .til file";
    return "unsupported type " + std::to_string(image.type);
}

// The header of `file` read into `image`, its kind and size checked.
Status ReadChecked(WebBytes file, TilImage& image, WebHeader* header, const WebFileEnd& end) {
    std::FILE* stream = OpenBytes(file);
    if (stream == nullptr) return CannotRead("the file's bytes");
    if (Status read = ReadTilStream(image, stream); !read) return read;
    const std::optional<TilHeaderFacts> facts = HeaderFactsOf(image);
    if (!facts) return Refused(NotATilFile(image, file, end));
    if (facts->Pixels() > kWebMaxPixels) return TooManyWebPixels(facts->Pixels());
    header->type = facts->Type();
    header->sub = facts->Sub();
    header->width = facts->width;
    header->height = facts->height;
    header->paletteFile = facts->NeedsPaletteFile() ? facts->PaletteFileName() : std::string();
    return Status::Ok();
}

bool Paletted(const TilImage& image) {
    const std::optional<TilKind> kind = KindOf(image);
    return kind && IsPaletted(*kind);
}

// Reads and decodes as tilconv does before it writes: the palette of a sprite-spl picture from
// the given bytes, then the given palette in place of the picture's own ("Set pall..."). The
// decoded buffers stay in `image`; the input bytes are no longer read once this returns.
Status DecodeChecked(WebBytes file, const WebOptions& options, TilImage& image, WebHeader* header) {
    if (file.size > kWebMaxFileBytes) return Refused(TooLongText());
    image.alignMode = options.alignMode;
    if (Status read = ReadChecked(file, image, header, EndOf(file)); !read) return read;
    // The numbered palette file of a sprite-spl picture is on no disk here: the caller gives its
    // bytes as the palette, as tilconv -p gives a palette file. Nothing looks for a file.
    if (NeedsPaletteFile(image)) {
        if (!options.palette) {
            return NoPaletteGiven("cannot open its palette file " + header->paletteFile,
                                  header->paletteFile);
        }
        LoadPaletteBytes(*options.palette, image.palette);
    }
    NoPixelSink sink;
    NoProgress progress;
    const Status decoded = DecodeTil(image, sink, progress, image.alignMode);
    image.tilFile.Close();
    if (!decoded) return decoded;
    if (options.palette && Paletted(image)) LoadPaletteBytes(*options.palette, image.palette);
    return Status::Ok();
}

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Red, green and blue of an entry in the low three bytes of a word (red lowest), opaque.
std::uint32_t RgbaWord(Rgb c) {
    return kOpaque | (static_cast<std::uint32_t>(c.b) << 16) |
           (static_cast<std::uint32_t>(c.g) << 8) | c.r;
}

// The red, green, blue and alpha of rows [y, y + count) of a decoded picture (`image`, whose
// pixels `source` selected) into `out`, row after row: the colours tilconv writes, the cells no
// row of a sprite covers transparent (they keep their colour), every other cell opaque.
void ColourRows(const TilImage& image, const PictureSource& source, std::uint32_t y,
                std::uint32_t count, std::uint32_t* out) {
    const std::uint64_t width = source.width;
    if (source.Paletted()) {
        std::uint32_t table[256];
        for (int i = 0; i < 256; ++i) {
            table[i] = RgbaWord(PaletteColour(image.palette, static_cast<std::uint8_t>(i)));
        }
        const std::uint8_t* indices = source.Row(y);
        const std::uint64_t pixels = width * count;
        for (std::uint64_t i = 0; i < pixels; ++i) out[i] = table[indices[i]];
    } else {
        const std::uint8_t* values = source.Row(y);
        const std::uint64_t pixels = width * count;
        for (std::uint64_t i = 0; i < pixels; ++i) {
            out[i] = RgbaWord(Colour16(values[2 * i], values[2 * i + 1]));
        }
    }
    if (!HasRows(source.kind) || !HasRowPlacements(image)) return;
    for (std::uint32_t row = 0; row < count; ++row) {
        const CoveredSpan span = CoveredColumns(image.rowPlacement[y + row], image.imgX);
        std::uint32_t* cells = out + row * width;
        for (std::uint32_t x = 0; x < span.from; ++x) cells[x] &= ~kOpaque;
        for (std::uint32_t x = span.to; x < width; ++x) cells[x] &= ~kOpaque;
    }
}

// Red, green, blue of each palette entry in use.
void PaletteBytes(const TilImage& image, std::uint8_t* out) {
    for (int i = 0; i < 256; ++i) {
        const Rgb c = PaletteColour(image.palette, static_cast<std::uint8_t>(i));
        out[3 * i] = c.r;
        out[3 * i + 1] = c.g;
        out[3 * i + 2] = c.b;
    }
}

// The red, green and blue of every pixel of a decoded picture (out->image, whose pixels `source`
// selected), the cells no row of a sprite covers transparent; the indices and palette beside them
// for the paletted kinds.
Status ColourPicture(const PictureSource& source, WebPicture* out) {
    if (!out->rgba.Allocate(source.PixelCount())) {
        return Status::Failure(til_text::kDataBufferFailed, StatusCode::NoMemory);
    }
    out->paletted = source.Paletted();
    if (out->paletted) {
        out->indices = source.pixels;
        PaletteBytes(out->image, out->palette);
    }
    ColourRows(out->image, source, 0, source.height, out->rgba.data());
    return Status::Ok();
}

}  // namespace

Status WebReadHeader(WebBytes file, WebHeader* header, std::optional<WebFileEnd> end) {
    TilImage image;
    return ReadChecked(file, image, header, end ? *end : EndOf(file));
}

Status WebFileReport(WebBytes file, const WebFileEnd& end, std::string_view title,
                     std::string* report) {
    TilImage image;
    WebHeader header;
    if (Status read = ReadChecked(file, image, &header, end); !read) return read;
    image.fileSize = ReportedSize(static_cast<std::int64_t>(end.size));
    *report = FileReport(title, image);
    return Status::Ok();
}

Status WebDecode(WebBytes file, const WebOptions& options, WebPicture* out) {
    TilImage& image = out->image;
    if (Status decoded = DecodeChecked(file, options, image, &out->header); !decoded) {
        return decoded;
    }
    const Result<PictureSource> found = SelectPictureSource(image);
    if (!found) return found.status();
    const PictureSource& source = *found;
    return ColourPicture(source, out);
}

Status WebMakeThumbnail(WebBytes file, const WebOptions& options, std::uint32_t box,
                        WebThumbnail* out) {
    WebPicture picture;
    TilImage& image = picture.image;
    if (Status decoded = DecodeChecked(file, options, image, &out->header); !decoded) {
        return decoded;
    }
    const Result<PictureSource> found = SelectPictureSource(image);
    if (!found) return found.status();
    const PictureSource& source = *found;
    if (source.width == 0 || source.height == 0) return Status::Ok();
    const ThumbnailSize size = FitThumbnail(source.width, source.height, box);
    if (size.width == source.width && size.height == source.height) {
        // Small enough as it is: the picture's own pixels, drawn enlarged by the page.
        if (Status coloured = ColourPicture(source, &picture); !coloured) return coloured;
        out->width = source.width;
        out->height = source.height;
        out->rgba = std::move(picture.rgba);
        return Status::Ok();
    }
    const bool sprite = image.type == kTypeRows && HasRowPlacements(image) &&
                        FindUncoveredCells(image, source.pixels).any;
    AreaDownscale scaled(source, size, sprite ? &image : nullptr);
    if (!scaled.ok() || !out->rgba.Allocate(std::uint64_t{size.width} * size.height)) {
        return Status::Failure(til_text::kDataBufferFailed, StatusCode::NoMemory);
    }
    std::uint32_t* pixel = out->rgba.data();
    for (std::uint32_t y = 0; y < size.height; ++y) {
        const std::uint8_t* row = scaled.Row(y);
        for (std::uint32_t x = 0; x < size.width; ++x, ++pixel) {
            const std::uint8_t* c = row + (sprite ? 4 : 3) * x;
            const std::uint32_t alpha = sprite ? c[3] : 0xFFu;
            *pixel = (alpha << 24) | (static_cast<std::uint32_t>(c[2]) << 16) |
                     (static_cast<std::uint32_t>(c[1]) << 8) | c[0];
        }
    }
    out->width = size.width;
    out->height = size.height;
    return Status::Ok();
}

Status WebOpenRows(WebBytes file, const WebOptions& options, WebRows* out) {
    if (Status decoded = DecodeChecked(file, options, out->image, &out->header); !decoded) {
        return decoded;
    }
    Result<PictureSource> found = SelectPictureSource(out->image);
    if (!found) return found.status();
    out->source = *found;
    out->paletted = out->source.Paletted();
    if (out->paletted) PaletteBytes(out->image, out->palette);
    return Status::Ok();
}

void WebRgbaRows(const WebRows& rows, std::uint32_t y, std::uint32_t count, std::uint32_t* out) {
    ColourRows(rows.image, rows.source, y, count, out);
}

void WebTgaRows(const WebRows& rows, std::uint32_t y, std::uint32_t count, std::uint8_t* out) {
    const BgrConverter converter(rows.source);
    const std::uint64_t rowBytes = std::uint64_t{rows.source.width} * 3;
    for (std::uint32_t row = 0; row < count; ++row) {
        converter.ConvertRow(y + row, out + row * rowBytes);
    }
}

Status WebToTga(WebBytes file, const WebOptions& options, OwnedBuffer<std::uint8_t>* out) {
    WebRows rows;
    if (Status opened = WebOpenRows(file, options, &rows); !opened) return opened;
    const PictureSource& source = rows.source;
    const std::uint64_t rowBytes = std::uint64_t{source.width} * 3;
    if (!out->Allocate(kTgaHeaderBytes + rowBytes * source.height)) {
        return Status::Failure(TgaPixelsNoMemory(), StatusCode::NoMemory);
    }
    const auto head = TgaHeader(source.width, source.height);
    std::memcpy(out->data(), head.data(), head.size());
    WebTgaRows(rows, 0, source.height, out->data() + kTgaHeaderBytes);
    return Status::Ok();
}

Status WebEncode(WebBytes rgba, std::uint32_t width, std::uint32_t height,
                 const WebEncodeOptions& options, ImportedTil* out) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (pixels > kWebMaxPixels) return TooManyWebPixels(pixels);
    if (rgba.size != 4 * pixels) return Refused("the picture's bytes do not match its size");

    TilTemplate tmpl;
    ImportTarget target;
    target.alignMode = options.alignMode;
    if (options.like) {
        const WebBytes like = *options.like;
        const auto original = [](const Status& refused) {
            return refused.Reworded("original: " + refused.reason());
        };
        if (like.size > kWebMaxFileBytes) return original(Refused(TooLongText()));
        WebHeader header;
        if (Status read = WebReadHeader(like, &header); !read) return original(read);
        std::FILE* stream = OpenBytes(like);
        if (stream == nullptr) return CannotRead("the original's bytes");
        const Status read = ReadOriginalTarget(stream, static_cast<std::int64_t>(like.size),
                                               std::nullopt, &tmpl, &target);
        std::fclose(stream);
        if (!read) return original(read);
        if (!options.palette && target.kind == TilKind::RowsSplPalette) {
            const std::string file = PaletteFileName(tmpl.paletteNumber);
            return NoPaletteGiven("cannot open the palette file " + file, file);
        }
    } else {
        const std::optional<TilKind> kind = KindNamed(options.kind);
        if (!kind) {
            return Refused("unknown kind '" + options.kind +
                           "' (paletted, rgb565, sprite or sprite-spl)");
        }
        target.kind = *kind;
        target.paletteNumber = options.paletteNumber;
    }
    // Colours are matched through the given palette; an original's file keeps its own.
    if (options.palette) LoadPaletteBytes(*options.palette, target.palette);
    if (!options.like && !options.palette && target.kind != TilKind::Direct16) {
        return Refused("a " + options.kind +
                       " file needs a palette: pass a palette file's bytes as palette");
    }
    if (!options.like) target.writtenPalette = target.palette;

    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(rgba.data, rgba.data + rgba.size);
    ImportResult imported = ImportPicture(picture, target, options.settings);
    if (!imported) return imported.status();
    *out = imported.Take();
    return Status::Ok();
}
