// The four decoders as a table, for the tests of what they share: a valid file of each kind and
// the decoder that reads it.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "support/til_builder.h"
#include "til/decoders.h"

enum class Kind { Paletted8, Direct16, RowsOwnPalette, RowsSplPalette };

struct KindCase {
    const char* name;
    Kind kind;
};

inline void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

inline const KindCase kKinds[] = {
    {"Paletted8", Kind::Paletted8},
    {"Direct16", Kind::Direct16},
    {"RowsOwnPalette", Kind::RowsOwnPalette},
    {"RowsSplPalette", Kind::RowsSplPalette},
};

inline bool IsRows(Kind k) { return k == Kind::RowsOwnPalette || k == Kind::RowsSplPalette; }

// A valid file of the kind, `w` x `h`; the row kinds have one row without pixels.
inline TilBuilder FileOf(Kind kind, std::uint16_t w, std::uint16_t h) {
    const std::size_t n = static_cast<std::size_t>(w) * h;
    switch (kind) {
        case Kind::Paletted8:
            return TilBuilder()
                .type(1)
                .size(w, h)
                .paletteInside(DistinctPalette())
                .indices(std::vector<std::uint8_t>(n, 5));
        case Kind::Direct16:
            return TilBuilder().type(1).size(w, h).pixels16(std::vector<std::uint16_t>(n, 0x1234));
        case Kind::RowsOwnPalette:
        case Kind::RowsSplPalette: {
            TilBuilder b;
            b.type(3).size(w, h);
            if (kind == Kind::RowsOwnPalette) {
                b.paletteInside(DistinctPalette());
            } else {
                b.paletteNumber(1);
            }
            for (int y = 0; y < h; ++y) {
                if (y == 1) {
                    b.row(0, {});
                } else {
                    b.row(w, std::vector<std::uint8_t>(w, 5));
                }
            }
            return b;
        }
    }
    return TilBuilder();
}

// Runs the kind's decoder (the row decoders in the offset mode).
inline Status RunDecoder(Kind kind, TilImage& image, PixelSink& sink, Progress& progress) {
    switch (kind) {
        case Kind::Paletted8:
            return DecodePaletted8(image, sink, progress);
        case Kind::Direct16:
            return DecodeDirect16(image, sink, progress);
        case Kind::RowsOwnPalette:
            return DecodeRowsOwnPalette(image, sink, progress, RowAlign::Offset);
        case Kind::RowsSplPalette:
            return DecodeRowsSplPalette(image, sink, progress, RowAlign::Offset);
    }
    return Status::Failure("no such kind", StatusCode::NothingToDecode);
}
