/*
 * Size checks and storage for the two sinks. Both refuse negative sizes and more than
 * kMaxPicturePixels pixels. PixelBufferSink keeps a zero-filled buffer, row after row.
 */
#include "til/pixel_sink.h"

#include <new>

bool NoPixelSink::StartPicture(std::int32_t width, std::int32_t height) {
    return width >= 0 && height >= 0 &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <=
               kMaxPicturePixels;
}

bool PixelBufferSink::StartPicture(std::int32_t width, std::int32_t height) {
    // Reset first, so a refused or failed picture leaves an empty sink whose Row gives nullptr.
    width_ = 0;
    height_ = 0;
    pixels_.clear();
    if (width < 0 || height < 0) return false;
    const std::uint64_t count =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (count > kMaxPicturePixels) return false;
    try {
        pixels_.assign(static_cast<std::size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

std::uint32_t* PixelBufferSink::Row(std::int32_t y) {
    if (y < 0 || y >= height_ || width_ == 0) return nullptr;
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
}
