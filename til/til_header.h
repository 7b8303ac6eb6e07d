// The .til header: where its fields lie, how the kind of a file is decided, and which decoder
// turns each kind into a picture. The viewer's Open command and the command-line converter both
// read files through these functions.
//
// Header layout (little-endian, offsets from the start of the file):
//   0  u16  type          1 and 3 are decoded; other kinds are reported only
//   2  u16  imgY          height in pixels (number of rows)
//   4  u16  imgX          width in pixels
//  16  u8   palette flag of type 1: non-zero = 8-bit indices (sub 1), zero = 16-bit colours (sub 0)
//  20  u16  palette flag of type 3: exactly 1 = palette block inside (sub 1), else a palette file
//  22  u32  palette reference: the palette block's offset (sub 1), or the palette number N (type 3
//           sub 0; the palette file is named after N + 1)
//  26       pixel data (type 1), or the row offset table (type 3)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "til/til_image.h"
#include "til/til_kind.h"

constexpr std::uint64_t kTypeOffset = 0;
constexpr std::uint64_t kImgYOffset = 2;
constexpr std::uint64_t kImgXOffset = 4;
constexpr std::uint64_t kType1PaletteFlagOffset = 16;
constexpr std::uint64_t kType3PaletteFlagOffset = 20;
constexpr std::uint64_t kPaletteReferenceOffset = 22;
constexpr std::uint64_t kPixelDataOffset = 26;

// The header's size, and the size of a row record's head (startFromRight, pixelCount: two u16)
// that its pixel indices follow.
constexpr std::size_t kTilHeaderBytes = kPixelDataOffset;
constexpr std::size_t kRowRecordHeadBytes = 4;

// The header's fields as its first kTilHeaderBytes bytes hold them.
struct TilHeaderFields {
    std::int32_t type = 0;
    std::int32_t imgY = 0;
    std::int32_t imgX = 0;
    std::uint8_t type1Flag = 0;   // the byte at 16
    std::uint16_t type3Flag = 0;  // the u16 at 20
    std::uint32_t paletteReference = 0;

    // The kind the type and its palette flag declare (KindFromHeader); nothing for a type without
    // a decoder.
    std::optional<TilKind> Kind() const { return KindFromHeader(type, type1Flag, type3Flag); }
};

// The one reading of the header's bytes, for a file and for bytes in memory alike: bytes missing
// from `head` read as 0, as a decoder reads them.
TilHeaderFields ParseTilHeader(std::span<const std::uint8_t> head);

// Reads the header of the open `tilFile` (ParseTilHeader): `type`, `imgY` and `imgX`, and `sub`
// from the kind the palette flag decides (SubOf), returning true; a type without a decoder keeps
// the `sub` it had and returns false (nothing is decoded for it). Bytes the file does not hold read
// as 0.
bool ReadTilHeader(TilImage& image);

// The kind of the file the image state has read the header of; nothing for a type without a
// decoder.
inline std::optional<TilKind> KindOf(const TilImage& image) {
    return KindOf(image.type, image.sub);
}

// The palette number N of a type-3 sub-0 file, as a signed 32-bit value.
std::int32_t ReadPaletteNumber(const TilImage& image);

// "%d.spl" of N + 1. N = 2147483647 names -2147483648.spl: the sum wraps as 32-bit arithmetic does.
std::string PaletteFileName(std::int32_t paletteNumber);

// True for a type-3 sub-0 file: its palette must be loaded from a palette file before decoding.
bool NeedsPaletteFile(const TilImage& image);

// The header of a file of a decoded kind (type 1 or 3) as plain values, for programs that state a
// file's size and kind without decoding it (the format plugins, the Python module).
struct TilHeaderFacts {
    TilKind kind = TilKind::Direct16;
    std::int32_t width = 0;   // imgX
    std::int32_t height = 0;  // imgY
    // The palette block's offset (sub 1) or the palette number N (type 3 sub 0).
    std::uint32_t paletteReference = 0;

    std::int32_t Type() const { return TypeOf(kind); }
    std::int32_t Sub() const { return SubOf(kind); }
    bool Paletted() const { return IsPaletted(kind); }
    // Type 3 sub 0: the colours lie in a numbered palette file beside the .til file.
    bool NeedsPaletteFile() const { return kind == TilKind::RowsSplPalette; }
    std::uint64_t Pixels() const {
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
    // The name of the numbered palette file of a type-3 sub-0 file ("7.spl").
    std::string PaletteFileName() const;
};

// The header values of a file the image state has read the header of (its type, size and sub),
// the palette reference read from the file. Nothing for a type without a decoder.
std::optional<TilHeaderFacts> HeaderFactsOf(const TilImage& image);

// The header values read from the first bytes of a file (ParseTilHeader). Nothing for a type
// without a decoder.
std::optional<TilHeaderFacts> ReadHeaderFacts(std::span<const std::uint8_t> head);
