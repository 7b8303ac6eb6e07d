/*
 * Names what a file that is not a .til picture holds, from its first and last bytes, its size and
 * its name. RecogniseForeignFile reads up to kForeignHeadBytes from the front and
 * kForeignTailBytes from the end, puts the stream position back and passes the bytes on.
 * RecogniseForeignBytes then checks for a zero size, then a table of magic byte strings, then the
 * palette rules. The TGA test runs last because TGA has no magic and its header test is the
 * loosest.
 */
#include "til/foreign_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "til/file_io.h"
#include "til/folder_files.h"

namespace {

bool StartsWith(const std::uint8_t* head, std::size_t headBytes, std::string_view magic,
                std::size_t at = 0) {
    // The length check runs first, so memcmp never reads past the bytes that were read, and a
    // short head simply does not match.
    return headBytes >= at + magic.size() &&
           std::memcmp(head + at, magic.data(), magic.size()) == 0;
}

// A TGA header has no magic: its colour-map type, image type, depth and size must be ones a TGA
// file can have (or the file ends with the TGA 2.0 footer).
bool LooksLikeTga(const std::uint8_t* head, std::size_t headBytes, const std::uint8_t* tail,
                  std::size_t tailBytes) {
    // The footer is 18 bytes counting its final NUL, so its length is given and not taken from the
    // literal.
    constexpr std::string_view kFooter("TRUEVISION-XFILE.\0", 18);
    if (tailBytes >= kFooter.size() &&
        std::memcmp(tail + tailBytes - kFooter.size(), kFooter.data(), kFooter.size()) == 0) {
        return true;
    }
    if (headBytes < 18) return false;
    const std::uint8_t mapType = head[1];
    const std::uint8_t imageType = head[2];
    const std::uint8_t depth = head[16];
    // Width and height are little-endian 16-bit values at bytes 12-13 and 14-15. A zero in either
    // rejects the header.
    const unsigned width = head[12] | (head[13] << 8);
    const unsigned height = head[14] | (head[15] << 8);
    // Types 1 to 3 are the uncompressed colour-mapped, true-colour and greyscale kinds, and 9 to
    // 11 are their run-length forms.
    const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                           imageType == 10 || imageType == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return mapType <= 1 && knownType && knownDepth && width > 0 && height > 0;
}

constexpr std::uint64_t kPaletteFileBytes = 1032;  // 8 bytes not read, 256 entries of 4

}  // namespace

ForeignFile RecogniseForeignBytes(const std::uint8_t* head, std::size_t headBytes,
                                  const std::uint8_t* tail, std::size_t tailBytes,
                                  std::uint64_t size, std::string_view name) {
    using Kind = ForeignFile::Kind;
    struct Magic {
        std::string_view bytes;
        std::size_t at;
        Kind kind;
        const char* what;
    };
    // The table is scanned from the top and the first match wins.
    static const std::array<Magic, 12> kMagics{{
        {std::string_view("\x89PNG\r\n\x1a\n", 8), 0, Kind::Importable, "a PNG picture"},
        {std::string_view("\xFF\xD8\xFF", 3), 0, Kind::OtherPicture, "a JPEG picture"},
        {"GIF87a", 0, Kind::OtherPicture, "a GIF picture"},
        {"GIF89a", 0, Kind::OtherPicture, "a GIF picture"},
        {"WEBP", 8, Kind::OtherPicture, "a WebP picture"},
        {std::string_view("II*\0", 4), 0, Kind::OtherPicture, "a TIFF picture"},
        {std::string_view("MM\0*", 4), 0, Kind::OtherPicture, "a TIFF picture"},
        {"gimp xcf", 0, Kind::OtherPicture, "a GIMP picture (.xcf)"},
        {"8BPS", 0, Kind::OtherPicture, "a Photoshop picture"},
        {"qoif", 0, Kind::OtherPicture, "a QOI picture"},
        {std::string_view("\0\0\1\0", 4), 0, Kind::OtherPicture, "an icon file (.ico)"},
        {"BM", 0, Kind::OtherPicture, "a BMP picture"},
    }};
    // A size of zero is reported before any byte test. headBytes is then 0 as well.
    if (size == 0) return {Kind::Empty, "an empty file"};
    for (const Magic& magic : kMagics) {
        // "WEBP" sits at byte 8 of a RIFF container, so it counts only when the file also begins
        // with "RIFF".
        if (magic.bytes == "WEBP" && !StartsWith(head, headBytes, "RIFF")) continue;
        if (StartsWith(head, headBytes, magic.bytes, magic.at)) return {magic.kind, magic.what};
    }
    // The palette rule comes after the picture magics. A 1032-byte PNG stays a PNG, while a .spl
    // name, or that exact size with no picture magic, makes the file a palette.
    if (EndsWithFolded(name, ".spl") || size == kPaletteFileBytes) {
        return {Kind::Palette, "a palette file"};
    }
    if (LooksLikeTga(head, headBytes, tail, tailBytes)) return {Kind::Importable, "a TGA picture"};
    // When nothing matches, the result is Kind::Unknown with an empty `what`.
    return {};
}

ForeignFile RecogniseForeignFile(std::FILE* file, std::string_view name) {
    const long position = std::ftell(file);
    const std::int64_t length = FileLength(file);
    // A negative length is treated as zero, which makes the file empty.
    const std::uint64_t size = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    std::array<std::uint8_t, kForeignHeadBytes> head{};
    std::array<std::uint8_t, kForeignTailBytes> tail{};
    const std::size_t headBytes =
        ReadAt(file, 0, head.data(), std::min<std::uint64_t>(size, head.size()));
    // The tail overlaps the head when the file is shorter than both together. A 10-byte file has
    // all 10 bytes in each.
    const std::size_t tailBytes = std::min<std::uint64_t>(size, tail.size());
    ReadAt(file, size - tailBytes, tail.data(), tailBytes);
    // A failed ftell leaves the stream wherever the reads put it.
    if (position >= 0) std::fseek(file, position, SEEK_SET);
    return RecogniseForeignBytes(head.data(), headBytes, tail.data(), tailBytes, size, name);
}
