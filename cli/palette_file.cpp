/*
 * Reads a palette out of an input and writes it in the format asked for. ConvertPalette gets the
 * colours from ReadForeignPalette for -f spl, and from PaletteOfInput otherwise. PaletteOfInput
 * sends names ending in ".til" to TilPalette and reads every other file as a palette file.
 * TilPalette takes the -p file first; for a RowsSplPalette sprite it then tries the numbered
 * palette file in `folder`; otherwise it uses the palette block inside the .til file. The bytes
 * are then built for the format. A swatch is made from the colours by WritePaletteSwatch, and a
 * dry run stops before anything is written.
 */
#include "cli/palette_file.h"

#include <cctype>

#include "export/palette_export.h"
#include "import/palette_import.h"
#include "til/file_io.h"
#include "til/folder_files.h"
#include "til/til_header.h"
#include "til/til_image.h"
#include "til/til_open.h"

namespace {

// The test ignores case, so "LAND.TIL" counts. A name of exactly ".til" is not longer than four
// characters, so it is read as a palette file.
bool EndsWithTil(const std::string& path) {
    const std::string name = NameOf(path);
    if (name.size() <= 4) return false;
    std::string ending = name.substr(name.size() - 4);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == ".til";
}

// The colours of a palette file (.spl, pal.*).
Result<PaletteColours> PaletteFileAt(const std::string& path) {
    Result<std::string> bytes = ReadPaletteFileBytes(path);
    if (!bytes) return bytes.status();
    return PaletteFileColours(*bytes);
}

Result<PaletteColours> TilPalette(const std::string& input, const std::string& folder,
                                  const std::optional<std::string>& palette) {
    TilImage image;
    // ReadInput's reason is passed on as it stands, so the caller's failure line names the same
    // cause.
    if (FileOutcome read = ReadInput(input, image); !read.ok) return Status::Failure(read.reason);
    const std::optional<TilKind> kind = KindOf(image);
    if (!HasDecoder(image) || !kind) {
        return Status::Failure("not a .til file of a kind that has a palette (type " +
                               std::to_string(image.type) + ")");
    }
    if (!IsPaletted(*kind)) return Status::Failure("a 16-bit picture has no palette");
    // -p wins over the numbered file and over the file's own block. Its failures are prefixed with
    // the palette's path, since the input itself was read.
    if (palette) {
        Result<PaletteColours> colours = PaletteFileAt(*palette);
        if (!colours) return Status::Failure(*palette + ": " + colours.status().reason());
        return colours;
    }
    if (*kind == TilKind::RowsSplPalette) {
        const std::string file = NumberedPaletteFile(image, folder);
        Result<PaletteColours> colours = PaletteFileAt(file);
        // This failure carries StatusCode::NoPalette, unlike the other failures here, so callers
        // can tell a missing outside palette from a broken input.
        if (!colours) {
            return Status::Failure("it takes its colours from " + file +
                                       ", which cannot be read: " + colours.status().reason(),
                                   StatusCode::NoPalette);
        }
        return colours;
    }
    // The palette block lies inside the file; the whole of it must be there.
    const std::uint64_t offset = ReadU32At(image.tilFile.get(), kPaletteReferenceOffset);
    const std::int64_t length = FileLength(image.tilFile.get());
    if (length < 0 || offset + kPaletteFileBytes > static_cast<std::uint64_t>(length)) {
        return Status::Failure("its palette block (at " + std::to_string(offset) +
                               ") is cut short by the end of the file");
    }
    Palette entries{};
    ReadPaletteBlock(image.tilFile.get(), offset, entries);
    return ColoursOf(entries);
}

// Only the last dot counts, and a leading dot is not one: "a.b.til" gives "a.b", while ".hidden"
// stays ".hidden".
std::string StemOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

bool IsPaletteFormat(OutputFormat format) {
    switch (format) {
        case OutputFormat::Gpl:
        case OutputFormat::Jasc:
        case OutputFormat::Act:
        case OutputFormat::Swatch:
        case OutputFormat::Spl:
            return true;
        case OutputFormat::Tga:
        case OutputFormat::Png:
        case OutputFormat::Til:
            // Picture formats fall out of the switch to the false below.
            break;
    }
    return false;
}

Result<PaletteColours> PaletteOfInput(const std::string& input, const std::string& folder,
                                      const std::optional<std::string>& palette) {
    if (EndsWithTil(input)) return TilPalette(input, folder, palette);
    return PaletteFileAt(input);
}

FileOutcome ConvertPalette(const PaletteRequest& request) {
    // -f spl accepts a palette in any foreign format; every other format reads one of the game's
    // palettes.
    Result<PaletteColours> colours =
        request.format == OutputFormat::Spl
            ? ReadForeignPalette(request.input)
            : PaletteOfInput(request.input, request.folder, request.palette);
    if (!colours) return FailedOutcome(colours.status().reason());
    std::string bytes;
    // A swatch leaves `bytes` empty (the default case), because it is written from the colours
    // further down.
    switch (request.format) {
        case OutputFormat::Gpl:
            bytes = GimpPaletteText(*colours, StemOf(request.name));
            break;
        case OutputFormat::Jasc:
            bytes = JascPaletteText(*colours);
            break;
        case OutputFormat::Act:
            bytes = AdobeColourTable(*colours);
            break;
        case OutputFormat::Spl: {
            std::string like;
            // Without --like, `like` stays empty and PaletteFileOf gets nothing to keep.
            if (request.like) {
                Result<std::string> read = ReadPaletteFileBytes(*request.like);
                if (!read) {
                    return FailedOutcome("cannot read the palette file of --like " + *request.like +
                                         ": " + read.status().reason());
                }
                like = std::move(*read);
            }
            bytes = PaletteFileOf(*colours, like);
            break;
        }
        default:
            break;
    }
    FileOutcome outcome;
    outcome.ok = true;
    // A dry run succeeds once the colours were read and the bytes built, before beforeWriting, so
    // it makes no folder either.
    if (request.dryRun) return outcome;
    // beforeWriting runs only after the conversion succeeded, so a file that fails earlier never
    // causes its output folder to be made.
    if (request.beforeWriting) {
        if (std::string reason = request.beforeWriting(); !reason.empty()) {
            return FailedOutcome(reason);
        }
    }
    const Status written =
        request.format == OutputFormat::Swatch
            ? WritePaletteSwatch(request.output.c_str(), *colours, Durability::Later)
            : WriteWholeFile(request.output.c_str(), bytes, Durability::Later);
    if (!written) return FailedOutcome(written.reason());
    return outcome;
}
