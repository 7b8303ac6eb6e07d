/*
 * Builds the one-line JSON record that --info --json prints for each file. InfoJson opens the file
 * and records its header facts, its palette as hex strings, and whether a separate decode in the
 * manner of a conversion succeeds. For kinds with rows it adds counts of row records.
 * InfoJsonFailure gives the bare file-and-error object, and both end in Line.
 */
#include "cli/info_json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/convert.h"
#include "cli/palette_file.h"
#include "til/file_io.h"
#include "til/folder_files.h"
#include "til/row_coverage.h"
#include "til/til_header.h"
#include "til/til_image.h"
#include "til/til_open.h"

namespace {

std::string Line(const nlohmann::ordered_json& object) {
    // Indent -1 keeps the object on one line. The replace handler swaps each byte that is not
    // valid UTF-8 for U+FFFD instead of throwing, so an odd file name still prints.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string InfoJsonFailure(const std::string& input, const std::string& error) {
    nlohmann::ordered_json object;
    object["file"] = input;
    object["error"] = error;
    return Line(object);
}

InfoJsonLine InfoJson(const InfoJsonRequest& request) {
    nlohmann::ordered_json object;
    object["file"] = request.input;

    TilImage image;
    if (FileOutcome read = ReadInput(request.input, image); !read.ok) {
        object["error"] = read.reason;
        // opened false tells the caller that only "file" and "error" are present.
        return {false, Line(object)};
    }
    const std::int64_t length = FileLength(image.tilFile.get());
    const bool decodable = HasDecoder(image);
    object["size"] = length;
    object["type"] = image.type;
    // Missing values are null rather than absent, so the object of every opened file has the same
    // keys in the same order, as ordered_json keeps insertion order.
    object["sub"] = decodable ? nlohmann::ordered_json(image.sub) : nlohmann::ordered_json();
    object["width"] = image.imgX;
    object["height"] = image.imgY;
    object["palette_file"] =
        decodable && NeedsPaletteFile(image)
            ? nlohmann::ordered_json(NumberedPaletteFile(image, FolderOf(request.input)))
            : nlohmann::ordered_json();

    // The palette's entries, as -f gpl would write them: "#rrggbb" in index order.
    nlohmann::ordered_json entries;
    if (decodable && KindOf(image) && IsPaletted(*KindOf(image))) {
        const Result<PaletteColours> colours =
            PaletteOfInput(request.input, FolderOf(request.input), request.palette);
        if (colours) {
            // The value becomes an array only once the colours are read; otherwise "palette" stays
            // null.
            entries = nlohmann::ordered_json::array();
            for (const Rgb& c : *colours) {
                // Eight bytes hold '#', six hex digits and the terminator; the unsigned casts give
                // %02x the unsigned int it expects.
                char hex[8];
                std::snprintf(hex, sizeof hex, "#%02x%02x%02x", unsigned{c.r}, unsigned{c.g},
                              unsigned{c.b});
                entries.push_back(hex);
            }
        }
    }
    object["palette"] = entries;

    // The decode is the one a conversion runs, on an image of its own.
    ConvertRequest convert;
    convert.input = request.input;
    convert.format = OutputFormat::Png;
    convert.alignMode = request.alignMode;
    convert.palette = request.palette;
    convert.budget = request.budget;
    TilImage decoded;
    NoProgress progress;
    // The decode runs on its own TilImage with progress discarded. Its failure is reported in the
    // object but does not make the line a failure.
    const FileOutcome outcome = DecodeFile(convert, decoded, progress);
    object["decodes"] = outcome.ok;
    if (!outcome.ok) object["decode_error"] = outcome.reason;

    if (KindOf(image) && HasRows(*KindOf(image))) {
        const RowRecordCounts counts =
            CountRowRecords(image.tilFile.get(), length, image.imgX, image.imgY, request.alignMode);
        object["align"] = static_cast<int>(request.alignMode);
        object["rows_past_end"] = counts.pastEnd;
        object["anchored_rows"] = counts.anchored;
        object["clipped_rows"] = counts.clipped;
    }
    return {true, Line(object)};
}
