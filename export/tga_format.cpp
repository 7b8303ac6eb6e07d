#include "export/tga_format.h"

#include "til/texts.h"

namespace {

constexpr std::uint8_t kImageTypeTrueColour = 2;
// Written although the file has no colour map.
constexpr std::uint8_t kColourMapEntryBits = 24;
constexpr std::uint8_t kPixelDepth = 24;
// Bit 5: the first row in the file is the top row.
constexpr std::uint8_t kDescriptorTopFirst = 0x20;

}  // namespace

std::string TgaPixelsNoMemory() {
    return std::string(til_text::kDataBufferFailed) + " (no memory for the TGA pixels)";
}

std::array<std::uint8_t, kTgaHeaderBytes> TgaHeader(std::uint32_t width, std::uint32_t height) {
    return {0,
            0,
            kImageTypeTrueColour,
            0,
            0,
            0,
            0,
            kColourMapEntryBits,
            0,
            0,
            0,
            0,
            static_cast<std::uint8_t>(width & 0xFF),
            static_cast<std::uint8_t>((width >> 8) & 0xFF),
            static_cast<std::uint8_t>(height & 0xFF),
            static_cast<std::uint8_t>((height >> 8) & 0xFF),
            kPixelDepth,
            kDescriptorTopFirst};
}
