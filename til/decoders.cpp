#include "til/decoders.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/ddraw/ddraw.h"
#include "til/file_io.h"
#include "til/palette.h"
#include "til/til_header.h"

namespace {

constexpr char kSurfaceFailedText[] = "Can`t creating til surface!";
constexpr char kSurfaceFailedCaption[] = "Open file Error!!!";
constexpr char kBufferFailedText[] = "Can`t creating data buffer!!!";
constexpr char kBufferFailedCaption[] = "Open File Error!";

// Row records: u16 startFromRight, u16 pixelCount (anchor flag in bit 15), then the indices.
constexpr std::uint64_t kRecordHeaderSize = 4;

// Surface pixel values for the 256 palette entries, built once per decode.
using PixelTable = std::array<std::uint32_t, 256>;

PixelTable PalettePixels(const Palette& palette) {
    PixelTable table;
    for (int i = 0; i < 256; ++i) {
        table[i] = ddraw::PixelFromColorRef(
            ColourValue(PaletteColour(palette, static_cast<std::uint8_t>(i))));
    }
    return table;
}

// Releases the old til surface and asks for a new one of imgX x imgY pixels.
bool NewSurface(const TilImage& image, DisplayState& display) {
    ReleaseImageSurface(display);
    display.tilSurface = CreateImageSurface(display, image.imgX, image.imgY, 1);
    if (display.tilSurface == nullptr) {
        ShowDisplayMessage(display, kSurfaceFailedText, kSurfaceFailedCaption);
        return false;
    }
    return true;
}

void ProgressStart(win::ProgressTarget& progress, std::int32_t imgY) {
    progress.SendProgressMessage(win::PBM_SETRANGE32, 0, imgY);
    progress.SendProgressMessage(win::PBM_SETPOS, 0, 0);
}

void ProgressRow(win::ProgressTarget& progress, std::int32_t y) {
    progress.SendProgressMessage(win::PBM_SETPOS, static_cast<win::WPARAM>(y) + 1, 0);
}

bool ReportBufferFailure(DisplayState& display) {
    ShowDisplayMessage(display, kBufferFailedText, kBufferFailedCaption);
    return false;
}

// The drawing context of the til surface, from GetDC to ReleaseDC. A surface that gives no context
// cannot be drawn: that is reported as the til surface failing.
class Drawing {
  public:
    explicit Drawing(ddraw::IDirectDrawSurface7* surface) : surface_(surface) {
        if (surface_->GetDC(&dc_) != ddraw::DD_OK) dc_ = nullptr;
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    ~Drawing() {
        if (dc_ != nullptr) surface_->ReleaseDC(dc_);
    }
    bool ok() const { return dc_ != nullptr; }
    // The pixels of row y, or nullptr when the surface has none there.
    std::uint32_t* Row(int y) { return dc_->Row(y); }
    // Columns the surface really holds (never more than the picture's width).
    int Width(std::int32_t imgX) const { return std::min<int>(imgX, dc_->Width()); }

  private:
    ddraw::IDirectDrawSurface7* surface_;
    ddraw::DeviceContext* dc_ = nullptr;
};

std::uint64_t PixelCount(const TilImage& image) {
    return static_cast<std::uint64_t>(image.imgX) * static_cast<std::uint64_t>(image.imgY);
}

// Reads the row offset table (imgY little-endian u32 values at offset 26) into `rowOffsets`.
bool ReadRowOffsets(TilImage& image, DisplayState& display) {
    const std::uint64_t rows = static_cast<std::uint64_t>(image.imgY);
    if (!image.rowOffsets.Allocate(rows)) return ReportBufferFailure(display);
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
int DrawRows(TilImage& image, DisplayState& display, win::ProgressTarget& progress, int mode) {
    if (!NewSurface(image, display)) return 0;
    ProgressStart(progress, image.imgY);

    Drawing drawing(display.tilSurface);
    if (!drawing.ok()) {
        ShowDisplayMessage(display, kSurfaceFailedText, kSurfaceFailedCaption);
        return 0;
    }
    // Every row of the canvas is written whole below (cells no row covers as 0), so it is not
    // cleared first.
    if (!image.indexCanvas.Allocate(PixelCount(image))) {
        ReportBufferFailure(display);
        return 0;
    }
    if (!image.rowPlacement.Allocate(static_cast<std::uint64_t>(image.imgY))) {
        ReportBufferFailure(display);
        return 0;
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
    if (!visible.Allocate(rowBytes)) {
        ReportBufferFailure(display);
        return 0;
    }

    for (std::int32_t y = 0; y < image.imgY; ++y) {
        ProgressRow(progress, y);
        std::uint8_t* canvas = image.indexCanvas.data() + static_cast<std::uint64_t>(y) * rowBytes;

        // Offsets count from the start of the table, not from the start of the file.
        const std::uint64_t record = kPixelDataOffset + image.rowOffsets[y];
        unsigned char head[kRecordHeaderSize];
        // A record past the end of the file reads as zeros: an empty row.
        file.Read(record, head, sizeof head);
        const auto startFromRight = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
        const auto storedCount = static_cast<std::uint16_t>(head[2] | (head[3] << 8));

        const bool lastRow = y == image.imgY - 1;
        if (lastRow && !image.dataBuffer.Allocate(storedCount)) {
            // The canvas row not reached yet holds no picture: it is left empty.
            std::memset(canvas, 0, rowBytes);
            ReportBufferFailure(display);
            return 0;
        }
        RowPlacement& place = image.rowPlacement[y];
        place.startFromRight = startFromRight;
        place.pixelCount = storedCount & ~kAnchorFlag;
        place.xStart = RowStart(mode, imgX, startFromRight, storedCount);

        // Pixels left of column 0 or past the right edge are not part of the picture, neither on
        // the surface nor in the index canvas.
        const std::int64_t xStart = place.xStart;
        const std::int64_t first = std::max<std::int64_t>(0, -xStart);
        const std::int64_t last = std::min<std::int64_t>(place.pixelCount, imgX - xStart);
        const std::uint64_t indicesAt = record + kRecordHeaderSize;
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

        if (std::uint32_t* row = drawing.Row(y); row != nullptr) {
            const std::int64_t lastOnSurface = std::min<std::int64_t>(last, surfaceWidth - xStart);
            for (std::int64_t k = first; k < lastOnSurface; ++k) {
                row[xStart + k] = pixels[shown[k - first]];
            }
        }
    }
    return 1;
}

}  // namespace

std::int32_t RowStart(int mode, std::int32_t imgX, std::uint16_t startFromRight,
                      std::uint16_t pixelCount) {
    // An anchored row keeps its offset from the right edge whatever the mode.
    if ((pixelCount & kAnchorFlag) != 0) return imgX - startFromRight;
    switch (mode) {
        case kAlignOffset:
            return imgX - startFromRight;
        case kAlignRight:
            return imgX - pixelCount;
        default:
            return 0;
    }
}

namespace {

// Steps shared by the two type-1 decoders once their palette (if any) is read: a new surface, the
// pixel data read whole into `dataBuffer` (bytesPerPixel bytes a pixel), then the row pass, in
// which drawRow(row, src, width) writes `width` surface pixels from the row's stored bytes.
template <typename DrawRow>
int DrawFlatPixels(TilImage& image, DisplayState& display, win::ProgressTarget& progress,
                   std::uint64_t bytesPerPixel, DrawRow drawRow) {
    if (!NewSurface(image, display)) return 0;

    const std::uint64_t size = bytesPerPixel * PixelCount(image);
    if (!image.dataBuffer.Allocate(size)) {
        ReportBufferFailure(display);
        return 0;
    }
    ReadAt(image.tilFile.get(), kPixelDataOffset, image.dataBuffer.data(),
           static_cast<std::size_t>(size));
    ProgressStart(progress, image.imgY);

    Drawing drawing(display.tilSurface);
    if (!drawing.ok()) {
        ShowDisplayMessage(display, kSurfaceFailedText, kSurfaceFailedCaption);
        return 0;
    }
    const int width = drawing.Width(image.imgX);
    const std::uint64_t rowBytes = bytesPerPixel * static_cast<std::uint64_t>(image.imgX);
    for (std::int32_t y = 0; y < image.imgY; ++y) {
        ProgressRow(progress, y);
        std::uint32_t* row = drawing.Row(y);
        if (row == nullptr) continue;
        drawRow(row, image.dataBuffer.data() + static_cast<std::uint64_t>(y) * rowBytes, width);
    }
    return 1;
}

}  // namespace

int DecodePaletted8(TilImage& image, DisplayState& display, win::ProgressTarget& progress) {
    std::FILE* file = image.tilFile.get();
    if (file == nullptr) return 0;

    image.paletteOffset = ReadU32At(file, kPaletteReferenceOffset);
    ReadPaletteBlock(file, image.paletteOffset, image.palette);
    const PixelTable pixels = PalettePixels(image.palette);
    return DrawFlatPixels(image, display, progress, 1,
                          [&](std::uint32_t* row, const std::uint8_t* src, int width) {
                              for (int x = 0; x < width; ++x) row[x] = pixels[src[x]];
                          });
}

int DecodeDirect16(TilImage& image, DisplayState& display, win::ProgressTarget& progress) {
    if (!image.tilFile.IsOpen()) return 0;

    // Two bytes a pixel, low byte first.
    return DrawFlatPixels(
        image, display, progress, 2, [](std::uint32_t* row, const std::uint8_t* src, int width) {
            for (int x = 0; x < width; ++x) {
                row[x] =
                    SurfacePixel16(static_cast<std::uint16_t>(src[2 * x] | (src[2 * x + 1] << 8)));
            }
        });
}

int DecodeRowsOwnPalette(TilImage& image, DisplayState& display, win::ProgressTarget& progress,
                         int mode) {
    std::FILE* file = image.tilFile.get();
    if (file == nullptr) return 0;

    image.paletteOffset = ReadU32At(file, kPaletteReferenceOffset);
    if (!ReadRowOffsets(image, display)) return 0;
    ReadPaletteBlock(file, image.paletteOffset, image.palette);
    return DrawRows(image, display, progress, mode);
}

int DecodeRowsSplPalette(TilImage& image, DisplayState& display, win::ProgressTarget& progress,
                         int mode) {
    if (!image.tilFile.IsOpen()) return 0;

    if (!ReadRowOffsets(image, display)) return 0;
    return DrawRows(image, display, progress, mode);
}
