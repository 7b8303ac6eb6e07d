// What a file that is not a .til picture holds, told from its first bytes (and, for a TGA file,
// its footer), so that a converter can say "a PNG picture" instead of the type number the first
// two bytes of a PNG file make. Only consulted for a file whose type has no decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct ForeignFile {
    enum class Kind {
        Unknown,       // nothing recognised: the type number is all there is to say
        Empty,         // no bytes at all
        Importable,    // a PNG or TGA picture: what tilconv -f til reads
        Palette,       // a palette file (N.spl, or 1032 bytes with no picture type)
        OtherPicture,  // a picture of another common format
    };
    Kind kind = Kind::Unknown;
    std::string what;  // "a PNG picture", "an empty file", ...; empty for Unknown
};

// `head`: the file's first bytes (as many as it has, up to kForeignHeadBytes); `tail`: its last
// bytes (up to kForeignTailBytes; may be empty); `size`: its length; `name`: its name or path.
constexpr std::size_t kForeignHeadBytes = 32;
constexpr std::size_t kForeignTailBytes = 26;
ForeignFile RecogniseForeignBytes(const std::uint8_t* head, std::size_t headBytes,
                                  const std::uint8_t* tail, std::size_t tailBytes,
                                  std::uint64_t size, std::string_view name);
// The same for an open file (its position is left where it was).
ForeignFile RecogniseForeignFile(std::FILE* file, std::string_view name);
