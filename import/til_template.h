// The original .til file a picture is imported against: its kind, the bytes no reader looks at,
// its palette and palette number, its pixels or its row records as stored, and what the viewer
// shows of it in a given alignment (the index of each cell, and whether a row covers it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "import/picture.h"
#include "til/decoders.h"
#include "til/encoders.h"
#include "til/status.h"
#include "til/til_image.h"
#include "til/til_kind.h"

// Where a type-3 template's row record lies in the template's record bytes: several rows may
// point at one record, or at records that overlap, and each byte the file holds is kept once.
struct TemplateRow {
    std::uint16_t startFromRight = 0;
    std::uint16_t storedCount = 0;
    std::uint64_t at = 0;    // where the record's indices start in `recordBytes`
    std::uint32_t held = 0;  // how many of them the file holds; the rest read as 0
    // The stretch that holds the record (head and indices), and where the record starts in it;
    // none for a record that starts past the end of the file (an empty row).
    std::optional<std::uint32_t> stretch;
    std::uint64_t inStretch = 0;
};

// A stretch of the template's file covered by row records that overlap one another (rows that
// share a record share one stretch), from the first record's head to the last index any of them
// claims. The bytes the file holds of it are kept in `recordBytes` from `at` on; those past the
// end of the file read as 0. An import that keeps rows as they were writes each stretch once, so
// what it writes of them is never more than the file holds and one record beyond.
struct TemplateStretch {
    std::uint64_t length = 0;  // head of the first record to the last index claimed
    std::uint64_t at = 0;      // where it starts in `recordBytes`
    std::uint64_t held = 0;    // how many of its bytes the file holds
};

struct TilTemplate {
    TilKind kind = TilKind::Paletted8;
    std::uint16_t imgX = 0;
    std::uint16_t imgY = 0;
    TilFiller filler;
    Palette palette{};                    // the block inside the file (sub 1); zero for the others
    std::int32_t paletteNumber = 0;       // type 3 sub 0
    std::vector<std::uint8_t> cells;      // type 1 sub 1 and type 3: the index each cell shows
    std::vector<std::uint16_t> pixels16;  // type 1 sub 0: the stored values
    std::vector<TemplateRow> rows;        // type 3: each row's record as stored
    std::vector<TemplateStretch> stretches;  // type 3: the stretches of the file rows point into
    std::vector<std::uint8_t> recordBytes;   // type 3: the records' bytes the file holds
    std::vector<std::uint8_t> covered;       // type 3: 1 where a row covers the cell

    std::uint64_t CellCount() const { return std::uint64_t{imgX} * imgY; }
    // Row `y`'s record, byte for byte as the file stores it.
    TilRowRecord Record(std::size_t y) const;
    // The number of index bytes row `y`'s record holds.
    std::uint32_t RecordLength(std::size_t y) const { return rows[y].storedCount & ~kAnchorFlag; }
};

// The template, or why the file is none (Refused) or memory ran out (NoMemory).
using TemplateRead = Result<TilTemplate>;

// Why a file whose header names no kind a decoder reads is no template: what it is, when it is a
// picture or palette file of a known kind, or its type number.
std::string NotATemplate(std::FILE* file);

// "the picture is 5 x 3 but its template is 16384 x 16384".
std::string SizeMismatch(PictureSize picture, PictureSize tmpl);

// Reads the template from an open file of `length` bytes, with the rows placed as the viewer
// places them in `alignMode`. Bytes the file does not hold read as 0, as in the decoders. Kinds
// without a decoder, pictures of more than 2^28 pixels and rows of more than 1 GiB together are
// refused. Given `picture`, a template of another size is refused from its header, before anything
// else of it is read. What the read takes grows with the picture's cells and the bytes the file
// holds, never with what its header or its row records claim. The palette of a type-3 sub-0 file
// is not read here: it lies in its palette file.
TemplateRead ReadTilTemplate(std::FILE* file, std::int64_t length, RowAlign alignMode,
                             std::optional<PictureSize> picture = std::nullopt);

// ReadTilTemplate in two steps: the head (kind, size, palette, palette number, the bytes no reader
// looks at), which costs nothing whatever the size; then the body (the cells, rows or values),
// which takes memory for the picture's cells. An import that reads its picture a row at a time
// reads the body only once every row is in, so a picture that turns out unreadable costs no
// template.
TemplateRead ReadTemplateHead(std::FILE* file, std::optional<PictureSize> picture = std::nullopt);
Status ReadTemplateBody(std::FILE* file, std::int64_t length, RowAlign alignMode,
                        TilTemplate& tmpl);
