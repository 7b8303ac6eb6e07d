/*
 * Chooses the decoded buffer a writer reads and turns its pixels into blue, green, red bytes.
 * SelectPictureSource checks kind, size and buffer length and returns a PictureSource pointing
 * into the TilImage, so the image must outlive it. BgrConverter builds its look-up tables from
 * that source once. ConvertToBgr then runs one converter over every row, sending a progress
 * message before each.
 */
#include "export/picture_source.h"

#include <cstring>
#include <new>

#include "til/palette.h"
#include "til/til_header.h"

namespace {

constexpr std::int32_t kMaxDimension = 65535;

bool DimensionOk(std::int32_t value) { return value >= 0 && value <= kMaxDimension; }

Status Refusal(const char* why) { return Status::Failure(why, StatusCode::Refused); }

}  // namespace

Result<PictureSource> SelectPictureSource(const TilImage& image) {
    PictureSource chosen;
    // A sub that the header's flags never give is no kind a writer knows.
    const std::optional<TilKind> kind = KindOf(image);
    // KindOf may find a kind whose own sub differs from image.sub, and that pairing is refused
    // too.
    if (!kind || SubOf(*kind) != image.sub) {
        return Refusal("the type and sub of the picture are not written");
    }
    chosen.kind = *kind;
    // Kinds with rows read the index canvas and all others the data buffer. The buffer is picked
    // here but read only after the checks below.
    const OwnedBuffer<std::uint8_t>* buffer =
        HasRows(*kind) ? &image.indexCanvas : &image.dataBuffer;
    if (!DimensionOk(image.imgX) || !DimensionOk(image.imgY)) {
        return Refusal("the width or height is outside 0..65535");
    }
    chosen.width = static_cast<std::uint32_t>(image.imgX);
    chosen.height = static_cast<std::uint32_t>(image.imgY);
    chosen.palette = &image.palette;
    // This is at most 65535 x 65535 x 2 bytes, so the product fits easily in 64 bits. A picture
    // with zero width or height needs no buffer and keeps `pixels` null.
    std::uint64_t needed = chosen.PixelCount() * chosen.BytesPerPixel();
    if (needed > 0) {
        if (!buffer->exists() || buffer->size() < needed) {
            return Refusal("the decoded pixels do not cover the picture");
        }
        chosen.pixels = buffer->data();
    }
    return chosen;
}

namespace {

std::uint32_t PackBgr(const Rgb& c) {
    return static_cast<std::uint32_t>(c.b) | (static_cast<std::uint32_t>(c.g) << 8) |
           (static_cast<std::uint32_t>(c.r) << 16);
}

// Writes the low three bytes of each packed pixel. All but the last are stored as whole words,
// whose fourth byte the next pixel overwrites.
template <typename PixelAt>
void StoreBgrRow(std::uint32_t width, std::uint8_t* out, PixelAt pixelAt) {
    if (width == 0) return;
    for (std::uint32_t x = 0; x + 1 < width; ++x) {
        const std::uint32_t bgr = pixelAt(x);
        std::memcpy(out + 3 * std::size_t{x}, &bgr, sizeof bgr);
    }
    const std::uint32_t last = pixelAt(width - 1);
    // For width 4 the three word stores cover bytes 0 to 9, and the last pixel fills bytes 9 to
    // 11, so nothing lands past width x 3 bytes.
    std::uint8_t* end = out + 3 * std::size_t{width - 1};
    end[0] = static_cast<std::uint8_t>(last);
    end[1] = static_cast<std::uint8_t>(last >> 8);
    end[2] = static_cast<std::uint8_t>(last >> 16);
}

}  // namespace

BgrConverter::BgrConverter(const PictureSource& source) : source_(source) {
    if (!source_.Paletted()) {
        // The 16-bit rule keeps the fields of the two bytes apart and sets the same fill bits
        // whatever the value, so a pixel is the OR of one value per byte.
        for (unsigned i = 0; i < 256; ++i) {
            const auto b = static_cast<std::uint8_t>(i);
            table_[i] = PackBgr(Colour16(b, 0));
            highTable_[i] = PackBgr(Colour16(0, b));
        }
        return;
    }
    // Without a palette the zero-initialised table stays zero, and every pixel comes out as three
    // zero bytes.
    if (source_.palette == nullptr) return;
    for (unsigned i = 0; i < 256; ++i) {
        table_[i] = PackBgr(PaletteColour(*source_.palette, static_cast<std::uint8_t>(i)));
    }
}

void BgrConverter::ConvertRow(std::uint32_t y, std::uint8_t* out) const {
    const std::uint8_t* in = source_.Row(y);
    // In 16-bit pixels in[2x] is the low byte and in[2x+1] the high byte, matching table_ and
    // highTable_.
    if (source_.Paletted()) {
        StoreBgrRow(source_.width, out, [&](std::uint32_t x) { return table_[in[x]]; });
    } else {
        StoreBgrRow(source_.width, out,
                    [&](std::uint32_t x) { return table_[in[2 * x]] | highTable_[in[2 * x + 1]]; });
    }
}

void StartProgress(Progress* progress, std::uint32_t height) {
    if (progress == nullptr) return;
    progress->SetRange(height);
    progress->SetPosition(0);
}

void AdvanceProgress(Progress* progress, std::uint32_t y) {
    if (progress == nullptr) return;
    // The last row reports `height`, the end of the range StartProgress set.
    progress->SetPosition(std::uint64_t{y} + 1);
}

Status ConvertToBgr(const TilImage& image, std::vector<std::uint8_t>& out, Progress* progress) {
    out.clear();
    const Result<PictureSource> found = SelectPictureSource(image);
    if (!found) return found.status();
    const PictureSource& source = *found;
    std::uint64_t bytes = source.PixelCount() * 3;
    try {
        // If resize throws bad_alloc, `out` is reset to an empty vector, so a failure leaves it
        // empty.
        out.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        out = {};
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
    BgrConverter converter(source);
    StartProgress(progress, source.height);
    const std::uint64_t rowBytes = std::uint64_t{source.width} * 3;
    for (std::uint32_t y = 0; y < source.height; ++y) {
        AdvanceProgress(progress, y);
        // rowBytes is 64-bit, so y * rowBytes is computed in 64 bits and a late row's offset does
        // not wrap at 32 bits.
        converter.ConvertRow(y, out.data() + y * rowBytes);
    }
    return Status::Ok();
}
