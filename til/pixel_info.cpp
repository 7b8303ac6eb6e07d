/*
 * Builds the tooltip text for one pixel. DescribePixel checks the position, chooses the pixel
 * layout from the picture's kind, and reads the index or 16-bit value from the matching buffer. It
 * then passes that to one of the three Describe* formatters, each of which begins with the prefix
 * from Position. A read past a buffer, or a kind it does not handle, gives an empty string.
 */
#include "til/pixel_info.h"

#include <cstdio>

#include "til/palette.h"
#include "til/til_header.h"

namespace {

std::string Position(std::int32_t x, std::int32_t y) {
    return "x " + std::to_string(x) + ", y " + std::to_string(y) + ": ";
}

std::string ColourText(const Rgb& c) {
    return "(r " + std::to_string(c.r) + ", g " + std::to_string(c.g) + ", b " +
           std::to_string(c.b) + ")";
}

}  // namespace

std::string DescribeIndexPixel(std::int32_t x, std::int32_t y, std::uint8_t index,
                               const Rgb& colour) {
    return Position(x, y) + "index " + std::to_string(index) + " " + ColourText(colour);
}

std::string DescribeValuePixel(std::int32_t x, std::int32_t y, std::uint16_t value) {
    // "0x%04X" of any 16-bit value needs 7 bytes with the terminator, so 8 always suffice; 0xF800
    // gives "0xF800".
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    // Colour16 takes the low byte first: 0xF800 passes 0x00, then 0xF8.
    return Position(x, y) + "value " + text + " " +
           ColourText(Colour16(static_cast<std::uint8_t>(value & 0xFF),
                               static_cast<std::uint8_t>(value >> 8)));
}

std::string DescribeUncoveredPixel(std::int32_t x, std::int32_t y) {
    return Position(x, y) + "not covered";
}

std::string DescribePixel(const TilImage& image, std::int32_t x, std::int32_t y) {
    // The bounds are checked before the unsigned casts, so a negative coordinate cannot wrap into
    // a huge cell.
    if (x < 0 || y < 0 || x >= image.imgX || y >= image.imgY) return {};
    // Computed in 64 bits so y * imgX cannot overflow; x 3, y 2, imgX 10 gives cell 23.
    const std::uint64_t cell =
        static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(image.imgX) +
        static_cast<std::uint64_t>(x);
    const std::optional<TilKind> kind = KindOf(image);
    if (kind == TilKind::Paletted8) {
        if (cell >= image.dataBuffer.size()) return {};
        const std::uint8_t index = image.dataBuffer[cell];
        return DescribeIndexPixel(x, y, index, PaletteColour(image.palette, index));
    }
    if (kind == TilKind::Direct16) {
        // Two bytes per pixel, low byte first; checking the high byte's position covers both.
        if (2 * cell + 1 >= image.dataBuffer.size()) return {};
        const std::uint8_t low = image.dataBuffer[2 * cell];
        const std::uint8_t high = image.dataBuffer[2 * cell + 1];
        return DescribeValuePixel(x, y, static_cast<std::uint16_t>(low | (high << 8)));
    }
    if (kind && HasRows(*kind)) {
        if (cell >= image.indexCanvas.size() ||
            static_cast<std::size_t>(y) >= image.rowPlacement.size()) {
            return {};
        }
        const RowPlacement& row = image.rowPlacement[static_cast<std::size_t>(y)];
        // Widened to 64 bits before pixelCount is added. With xStart 4 and pixelCount 3, columns 4
        // to 6 are covered and column 7 is not.
        const std::int64_t start = row.xStart;
        if (x < start || x >= start + row.pixelCount) return DescribeUncoveredPixel(x, y);
        const std::uint8_t index = image.indexCanvas[cell];
        return DescribeIndexPixel(x, y, index, PaletteColour(image.palette, index));
    }
    return {};
}
