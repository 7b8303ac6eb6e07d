#include "til/decoders.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "til/file_io.h"
#include "til/palette.h"
#include "til/texts.h"
#include "til/til_header.h"

namespace {

// What ends a decode early: the sink refused the picture or its drawing, a buffer could not be
// allocated, or there was nothing to decode. The first two say it in the viewer's words.
Status SinkRefused() {
    return Status::Failure(til_text::kTilSurfaceFailed, StatusCode::SinkRefused);
}

Status NoBuffer() { return Status::Failure(til_text::kDataBufferFailed, StatusCode::NoMemory); }

Status NothingToDecode() {
    return Status::Failure("the picture could not be decoded", StatusCode::NothingToDecode);
}

// Row records: u16 startFromRight, u16 pixelCount (anchor flag in bit 15), then the indices.

// Surface pixel values for the 256 palette entries, built once per decode.
using PixelTable = std::array<std::uint32_t, 256>;

PixelTable PalettePixels(const Palette& palette) {
    PixelTable table;
    for (int i = 0; i < 256; ++i) {
        table[i] = SurfacePixel(PaletteColour(palette, static_cast<std::uint8_t>(i)));
    }
    return table;
}

void ProgressStart(Progress& progress, std::int32_t imgY) {
    progress.SetRange(imgY);
    progress.SetPosition(0);
}

void ProgressRow(Progress& progress, std::int32_t y) {
    progress.SetPosition(static_cast<std::uint64_t>(y) + 1);
}

// Drawing on the sink, from StartDrawing to EndDrawing.
class Drawing {
  public:
    explicit Drawing(PixelSink& sink) : sink_(sink), ok_(sink.StartDrawing()) {}
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    ~Drawing() {
        if (ok_) sink_.EndDrawing();
    }
    bool ok() const { return ok_; }
    // Columns the sink's rows really hold (never more than the picture's width).
    int Width(std::int32_t imgX) const { return std::min<int>(imgX, sink_.Columns()); }

  private:
    PixelSink& sink_;
    bool ok_;
};

std::uint64_t PixelCount(const TilImage& image) {
    return static_cast<std::uint64_t>(image.imgX) * static_cast<std::uint64_t>(image.imgY);
}

// Reads the row offset table (imgY little-endian u32 values at offset 26) into `rowOffsets`.
bool ReadRowOffsets(TilImage& image) {
    const std::uint64_t rows = static_cast<std::uint64_t>(image.imgY);
    if (!image.rowOffsets.Allocate(rows)) return false;
    auto* bytes = reinterpret_cast<unsigned char*>(image.rowOffsets.data());
    ReadAt(image.tilFile.get(), kPixelDataOffset, bytes, static_cast<std::size_t>(4 * rows));
    for (std::uint64_t i = 0; i < rows; ++i) {
        const unsigned char* b = bytes + 4 * i;
        image.rowOffsets[i] =
            static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    return true;
}

// Steps shared by both row decoders once the offset table and the palette are in place.
Status DrawRows(TilImage& image, PixelSink& sink, Progress& progress, RowAlign mode) {
    if (!sink.StartPicture(image.imgX, image.imgY)) return SinkRefused();
    ProgressStart(progress, image.imgY);

    Drawing drawing(sink);
    if (!drawing.ok()) return SinkRefused();
    // Every row of the canvas is written whole below (cells no row covers as 0), so it is not
    // cleared first.
    if (!image.indexCanvas.Allocate(PixelCount(image))) return NoBuffer();
    if (!image.rowPlacement.Allocate(static_cast<std::uint64_t>(image.imgY))) {
        return NoBuffer();
    }

    const PixelTable pixels = PalettePixels(image.palette);
    const std::int32_t imgX = image.imgX;
    const auto rowBytes = static_cast<std::size_t>(imgX);
    const int surfaceWidth = drawing.Width(imgX);
    WindowedReader file(image.tilFile.get());

    // Only the indices that land inside the picture are read, into a buffer of one picture row,
    // so a row costs no more than the picture's width however many bytes its record claims (many
    // rows may share one long record, or one past the end of the file). The last row is read
    // whole into `dataBuffer`, sized by its count as stored: that is what a decode leaves there.
    OwnedBuffer<std::uint8_t> visible;
    if (!visible.Allocate(rowBytes)) return NoBuffer();

    for (std::int32_t y = 0; y < image.imgY; ++y) {
        ProgressRow(progress, y);
        std::uint8_t* canvas = image.indexCanvas.data() + static_cast<std::uint64_t>(y) * rowBytes;

        // Offsets count from the start of the table, not from the start of the file.
        const std::uint64_t record = kPixelDataOffset + image.rowOffsets[y];
        unsigned char head[kRowRecordHeadBytes];
        // A record past the end of the file reads as zeros: an empty row.
        file.Read(record, head, sizeof head);
        const auto startFromRight = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
        const auto storedCount = static_cast<std::uint16_t>(head[2] | (head[3] << 8));

        const bool lastRow = y == image.imgY - 1;
        if (lastRow && !image.dataBuffer.Allocate(storedCount)) {
            // The canvas row not reached yet holds no picture: it is left empty.
            std::memset(canvas, 0, rowBytes);
            return NoBuffer();
        }
        RowPlacement& place = image.rowPlacement[y];
        place.startFromRight = startFromRight;
        place.pixelCount = storedCount & ~kAnchorFlag;
        place.xStart = RowStart(mode, imgX, startFromRight, storedCount);

        // Pixels left of column 0 or past the right edge are not part of the picture, neither on
        // the sink nor in the index canvas.
        const std::int64_t xStart = place.xStart;
        const std::int64_t first = std::max<std::int64_t>(0, -xStart);
        const std::int64_t last = std::min<std::int64_t>(place.pixelCount, imgX - xStart);
        const std::uint64_t indicesAt = record + kRowRecordHeadBytes;
        if (lastRow) {
            file.Read(indicesAt, image.dataBuffer.data(),
                      static_cast<std::size_t>(place.pixelCount));
        }
        if (first >= last) {
            std::memset(canvas, 0, rowBytes);
            continue;
        }
        // shown[i] is index first + i of the row.
        const std::uint8_t* shown = lastRow ? image.dataBuffer.data() + first : visible.data();
        if (!lastRow) {
            file.Read(indicesAt + static_cast<std::uint64_t>(first), visible.data(),
                      static_cast<std::size_t>(last - first));
        }
        const auto from = static_cast<std::size_t>(xStart + first);
        const auto to = static_cast<std::size_t>(xStart + last);
        std::memset(canvas, 0, from);
        std::memcpy(canvas + from, shown, to - from);
        std::memset(canvas + to, 0, rowBytes - to);

        if (std::uint32_t* row = sink.Row(y); row != nullptr) {
            const std::int64_t lastOnSurface = std::min<std::int64_t>(last, surfaceWidth - xStart);
            for (std::int64_t k = first; k < lastOnSurface; ++k) {
                row[xStart + k] = pixels[shown[k - first]];
            }
            if (first < lastOnSurface) {
                sink.RowWritten(y, static_cast<std::int32_t>(xStart + first),
                                static_cast<std::int32_t>(xStart + lastOnSurface));
            }
        }
    }
    return Status::Ok();
}

}  // namespace

std::int32_t RowStart(RowAlign mode, std::int32_t imgX, std::uint16_t startFromRight,
                      std::uint16_t pixelCount) {
    // An anchored row keeps its offset from the right edge whatever the mode.
    if ((pixelCount & kAnchorFlag) != 0) return imgX - startFromRight;
    switch (mode) {
        case RowAlign::Offset:
            return imgX - startFromRight;
        case RowAlign::Right:
            return imgX - pixelCount;
        default:
            return 0;
    }
}

namespace {

// Steps shared by the two type-1 decoders once their palette (if any) is read: a new picture, the
// pixel data read whole into `dataBuffer` (bytesPerPixel bytes a pixel), then the row pass, in
// which drawRow(row, src, width) writes `width` pixels from the row's stored bytes.
template <typename DrawRow>
Status DrawFlatPixels(TilImage& image, PixelSink& sink, Progress& progress,
                      std::uint64_t bytesPerPixel, DrawRow drawRow) {
    if (!sink.StartPicture(image.imgX, image.imgY)) return SinkRefused();

    const std::uint64_t size = bytesPerPixel * PixelCount(image);
    if (!image.dataBuffer.Allocate(size)) return NoBuffer();
    ReadAt(image.tilFile.get(), kPixelDataOffset, image.dataBuffer.data(),
           static_cast<std::size_t>(size));
    ProgressStart(progress, image.imgY);

    Drawing drawing(sink);
    if (!drawing.ok()) return SinkRefused();
    const int width = drawing.Width(image.imgX);
    const std::uint64_t rowBytes = bytesPerPixel * static_cast<std::uint64_t>(image.imgX);
    for (std::int32_t y = 0; y < image.imgY; ++y) {
        ProgressRow(progress, y);
        std::uint32_t* row = sink.Row(y);
        if (row == nullptr) continue;
        drawRow(row, image.dataBuffer.data() + static_cast<std::uint64_t>(y) * rowBytes, width);
        if (width > 0) sink.RowWritten(y, 0, width);
    }
    return Status::Ok();
}

}  // namespace

Status DecodePaletted8(TilImage& image, PixelSink& sink, Progress& progress) {
    std::FILE* file = image.tilFile.get();
    if (file == nullptr) return NothingToDecode();

    image.paletteOffset = ReadU32At(file, kPaletteReferenceOffset);
    ReadPaletteBlock(file, image.paletteOffset, image.palette);
    const PixelTable pixels = PalettePixels(image.palette);
    return DrawFlatPixels(image, sink, progress, 1,
                          [&](std::uint32_t* row, const std::uint8_t* src, int width) {
                              for (int x = 0; x < width; ++x) row[x] = pixels[src[x]];
                          });
}

Status DecodeDirect16(TilImage& image, PixelSink& sink, Progress& progress) {
    if (!image.tilFile.IsOpen()) return NothingToDecode();

    // Two bytes a pixel, low byte first.
    return DrawFlatPixels(
        image, sink, progress, 2, [](std::uint32_t* row, const std::uint8_t* src, int width) {
            for (int x = 0; x < width; ++x) {
                row[x] =
                    SurfacePixel16(static_cast<std::uint16_t>(src[2 * x] | (src[2 * x + 1] << 8)));
            }
        });
}

Status DecodeRowsOwnPalette(TilImage& image, PixelSink& sink, Progress& progress, RowAlign mode) {
    std::FILE* file = image.tilFile.get();
    if (file == nullptr) return NothingToDecode();

    image.paletteOffset = ReadU32At(file, kPaletteReferenceOffset);
    if (!ReadRowOffsets(image)) return NoBuffer();
    ReadPaletteBlock(file, image.paletteOffset, image.palette);
    return DrawRows(image, sink, progress, mode);
}

Status DecodeRowsSplPalette(TilImage& image, PixelSink& sink, Progress& progress, RowAlign mode) {
    if (!image.tilFile.IsOpen()) return NothingToDecode();

    if (!ReadRowOffsets(image)) return NoBuffer();
    return DrawRows(image, sink, progress, mode);
}

Status DecodeTil(TilImage& image, PixelSink& sink, Progress& progress, RowAlign mode) {
    const std::optional<TilKind> kind = KindOf(image.type, image.sub);
    if (!kind) return NothingToDecode();
    switch (*kind) {
        case TilKind::Paletted8:
            return DecodePaletted8(image, sink, progress);
        case TilKind::Direct16:
            return DecodeDirect16(image, sink, progress);
        case TilKind::RowsOwnPalette:
            return DecodeRowsOwnPalette(image, sink, progress, mode);
        case TilKind::RowsSplPalette:
            return DecodeRowsSplPalette(image, sink, progress, mode);
    }
    return NothingToDecode();
}
