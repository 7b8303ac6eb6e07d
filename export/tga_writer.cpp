#include "export/tga_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "output/atomic_file.h"
#include "til/owned_buffer.h"

namespace {

// "cannot create PATH: why", with the system's words for the errno when there is one.
std::string FileFailure(const char* what, const char* path, const AtomicFile& file) {
    std::string text = std::string(what) + " " + path;
    if (file.error() != 0) text += ": " + file.Reason();
    return text;
}

bool DimensionOk(std::int32_t value) { return value >= 0 && value <= 65535; }

}  // namespace

Status WriteTgaFile(const char* path, const TilImage& image, Progress* progress,
                    OutputOptions output, TgaBuffering buffering) {
    AtomicFile file(output.refusals);
    if (!file.Create(path, output.durability, output.existing)) {
        return Status::SystemFailure(FileFailure("cannot create", path, file), file.error(),
                                     StatusCode::CannotCreate);
    }

    // Sizes in 64 bits: 3 x 65535 x 65535 does not fit in 32. A size the buffer cannot have is
    // refused by the allocation itself.
    const bool sizeOk = DimensionOk(image.imgX) && DimensionOk(image.imgY);
    const std::uint32_t width = sizeOk ? static_cast<std::uint32_t>(image.imgX) : 0;
    const std::uint32_t height = sizeOk ? static_cast<std::uint32_t>(image.imgY) : 0;
    const std::uint64_t rowBytes = std::uint64_t{width} * 3;
    // A band is as many rows as fit in a buffer small enough to stay in the cache (one row at
    // least); the whole picture is one band.
    constexpr std::uint64_t kBandBytes = 256 * 1024;
    std::uint64_t bandRows = height;
    if (buffering == TgaBuffering::Bands && rowBytes > 0) {
        bandRows =
            std::min<std::uint64_t>(height, std::max<std::uint64_t>(1, kBandBytes / rowBytes));
    }
    OwnedBuffer<std::uint8_t> pixels;
    if (!pixels.Allocate(rowBytes * bandRows)) {
        return Status::Failure(TgaPixelsNoMemory(), StatusCode::NoMemory);
    }

    std::array<std::uint8_t, kTgaHeaderBytes> header = TgaHeader(width, height);
    file.Write(header.data(), header.size());
    StartProgress(progress, height);

    const Result<PictureSource> found = SelectPictureSource(image);
    if (!found) return found.status();
    const PictureSource& source = *found;

    BgrConverter converter(source);
    for (std::uint64_t first = 0; first < height; first += bandRows) {
        const std::uint64_t rows = std::min<std::uint64_t>(bandRows, height - first);
        for (std::uint64_t row = 0; row < rows; ++row) {
            const auto y = static_cast<std::uint32_t>(first + row);
            AdvanceProgress(progress, y);
            converter.ConvertRow(y, pixels.data() + row * rowBytes);
        }
        file.Write(pixels.data(), static_cast<std::size_t>(rows * rowBytes));
    }
    pixels.Release();
    if (!file.Commit()) {
        return Status::SystemFailure(FileFailure("cannot write", path, file), file.error(),
                                     StatusCode::WriteFailed);
    }
    return Status::Ok();
}
