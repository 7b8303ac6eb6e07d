// What the Python module writes: a picture made into the bytes of a .til file by the import's
// colour mapping and the codec's encoders, with the options of tilconv -f til: the kind, the
// palette, the palette number, or the original file as a template.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/import_picture.h"
#include "import/picture.h"

// Why a write failed. Each becomes its own Python exception.
enum class WriteFault {
    None,
    Request,         // options that do not go together, or name nothing known
    Template,        // the template cannot be read as a .til picture
    PaletteMissing,  // the template's numbered palette file cannot be opened
    Picture,         // the picture does not fit the target (colours, size, alpha, rows)
};

struct WriteRequest {
    // No template: the kind in words ("paletted", "rgb565", "sprite", "sprite-spl").
    std::string kind;
    // A palette file's bytes: the colours the picture is matched against. None: the template's
    // palette, or the picture's own when it is indexed.
    std::optional<std::vector<std::uint8_t>> palette;
    std::int32_t paletteNumber = 0;  // sprite-spl without a template
    // The original .til file's bytes, and the folder its numbered palette file lies in (none when
    // it came as bytes).
    std::optional<std::vector<std::uint8_t>> templateBytes;
    std::optional<std::string> templateFolder;
    RowAlign alignMode = RowAlign::Offset;  // the alignment the picture was exported with
    ImportSettings settings;
};

struct WriteOutcome {
    WriteFault fault = WriteFault::None;
    std::string reason;
    std::string path;    // the palette file that could not be opened
    ImportedTil result;  // the file made, when EncodePicture succeeds
};

// Encodes `picture` as `request` asks. Touches nothing of Python, so it runs without the
// interpreter lock.
bool EncodePicture(const Picture& picture, const WriteRequest& request, WriteOutcome* out);
