#include "export/picture_source.h"

#include <new>

#include "til/palette.h"

namespace {

constexpr std::int32_t kMaxDimension = 65535;

bool DimensionOk(std::int32_t value) { return value >= 0 && value <= kMaxDimension; }

}  // namespace

SourceStatus SelectPictureSource(const TilImage& image, PictureSource* source) {
    PictureSource chosen;
    const OwnedBuffer<std::uint8_t>* buffer = nullptr;
    if (image.type == 1 && image.sub == 1) {
        buffer = &image.dataBuffer;
        chosen.kind = PictureSource::Kind::Indexed;
    } else if (image.type == 1 && image.sub == 0) {
        buffer = &image.dataBuffer;
        chosen.kind = PictureSource::Kind::Direct16;
    } else if (image.type == 3 && (image.sub == 0 || image.sub == 1)) {
        buffer = &image.indexCanvas;
        chosen.kind = PictureSource::Kind::Indexed;
    } else {
        return SourceStatus::UnsupportedKind;
    }
    if (!DimensionOk(image.imgX) || !DimensionOk(image.imgY)) return SourceStatus::BadSize;
    chosen.width = static_cast<std::uint32_t>(image.imgX);
    chosen.height = static_cast<std::uint32_t>(image.imgY);
    chosen.palette = &image.palette;
    std::uint64_t needed = chosen.PixelCount() * chosen.BytesPerPixel();
    if (needed > 0) {
        if (!buffer->exists() || buffer->size() < needed) return SourceStatus::MissingPixels;
        chosen.pixels = buffer->data();
    }
    *source = chosen;
    return SourceStatus::Ok;
}

const char* SourceStatusText(SourceStatus status) {
    switch (status) {
        case SourceStatus::Ok:
            return "ok";
        case SourceStatus::UnsupportedKind:
            return "the type and sub of the picture are not written";
        case SourceStatus::BadSize:
            return "the width or height is outside 0..65535";
        case SourceStatus::MissingPixels:
            return "the decoded pixels do not cover the picture";
    }
    return "unknown";
}

BgrConverter::BgrConverter(const PictureSource& source) : source_(source) {
    if (source_.kind != PictureSource::Kind::Indexed || source_.palette == nullptr) return;
    for (unsigned i = 0; i < 256; ++i) {
        Rgb c = PaletteColour(*source_.palette, static_cast<std::uint8_t>(i));
        table_[i] = {c.b, c.g, c.r};
    }
}

void BgrConverter::ConvertRow(std::uint32_t y, std::uint8_t* out) const {
    const std::uint8_t* in = source_.Row(y);
    const std::uint32_t width = source_.width;
    if (source_.kind == PictureSource::Kind::Indexed) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 3>& bgr = table_[in[x]];
            out[0] = bgr[0];
            out[1] = bgr[1];
            out[2] = bgr[2];
            out += 3;
        }
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
        Rgb c = Colour16(in[0], in[1]);
        out[0] = c.b;
        out[1] = c.g;
        out[2] = c.r;
        in += 2;
        out += 3;
    }
}

void StartProgress(win::ProgressTarget* progress, std::uint32_t height) {
    if (progress == nullptr) return;
    progress->SendProgressMessage(win::PBM_SETRANGE32, 0, static_cast<win::LPARAM>(height));
    progress->SendProgressMessage(win::PBM_SETPOS, 0, 0);
}

void AdvanceProgress(win::ProgressTarget* progress, std::uint32_t y) {
    if (progress == nullptr) return;
    progress->SendProgressMessage(win::PBM_SETPOS, static_cast<win::WPARAM>(y) + 1, 0);
}

bool ConvertToBgr(const TilImage& image, std::vector<std::uint8_t>& out,
                  win::ProgressTarget* progress, SourceStatus* status) {
    out.clear();
    PictureSource source;
    SourceStatus found = SelectPictureSource(image, &source);
    if (status != nullptr) *status = found;
    if (found != SourceStatus::Ok) return false;
    std::uint64_t bytes = source.PixelCount() * 3;
    try {
        out.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        out = {};
        return false;
    }
    BgrConverter converter(source);
    StartProgress(progress, source.height);
    const std::uint64_t rowBytes = std::uint64_t{source.width} * 3;
    for (std::uint32_t y = 0; y < source.height; ++y) {
        AdvanceProgress(progress, y);
        converter.ConvertRow(y, out.data() + y * rowBytes);
    }
    return true;
}
