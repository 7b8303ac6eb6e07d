/*
 * Opens a .til file, or takes over a stream, into the image state, reads its header, and later
 * decodes it. ReadTilFile or ReadTilStream must run first: DecodeOpenTil relies on the open file
 * and the type and sub they store, loads the numbered palette file of a type-3 sub-0 file, then
 * hands the image to DecodeTil in its alignment.
 */
#include "til/til_open.h"

#include <cerrno>
#include <cstring>

#include "til/file_report.h"
#include "til/folder_files.h"
#include "til/palette.h"
#include "til/til_header.h"

namespace {

Status ReadOpened(TilImage& image, std::int64_t length) {
    image.fileSize = ReportedSize(length);
    // The header's result is dropped: a file of an unknown type still opens with its size and
    // type, and DecodeOpenTil refuses it later.
    ReadTilHeader(image);
    return Status::Ok();
}

}  // namespace

bool HasDecoder(const TilImage& image) { return KindOf(image).has_value(); }

Status ReadTilFile(TilImage& image, const std::string& path) {
    // Closed first, so a failed open leaves no file open.
    image.tilFile.Close();
    std::FILE* file = nullptr;
    std::int64_t length = 0;  // the file was just looked at
    if (Status opened = OpenRegularFile(path.c_str(), &file, &length); !opened) return opened;
    image.tilFile.Adopt(file);
    return ReadOpened(image, length);
}

Status ReadTilStream(TilImage& image, std::FILE* stream) {
    if (!image.tilFile.Adopt(stream)) return Status::Failure("no stream to read");
    return ReadOpened(image, FileLength(stream));
}

std::string NumberedPaletteFile(const TilImage& image, const std::string& folder) {
    return InFolder(folder, PaletteFileName(ReadPaletteNumber(image)));
}

Status BesidePaletteLookup::Otherwise(TilImage&, const Status& why) {
    return Status::Failure("cannot open its palette file " + path_ + ": " + why.reason());
}

Status DecodeOpenTil(TilImage& image, const std::string& folder, PaletteLookup& palettes,
                     PixelSink& sink, Progress& progress) {
    if (!image.tilFile.IsOpen()) {
        return Status::Failure("no open file", StatusCode::NothingToDecode);
    }
    if (!HasDecoder(image)) {
        return Status::Failure("unsupported type " + std::to_string(image.type),
                               StatusCode::NothingToDecode);
    }
    if (NeedsPaletteFile(image)) {
        // The numbered palette file lies beside the .til file.
        const std::string name = PaletteFileName(ReadPaletteNumber(image));
        const std::string path = InFolder(folder, name);
        palettes.Trying(path, name);
        Status read = LoadPaletteFile(path.c_str(), image.palette);
        // A lookup's failure keeps its reason but takes the code NoPalette.
        if (!read) read = palettes.Otherwise(image, read);
        if (!read) return Status::Failure(read.reason(), StatusCode::NoPalette);
    }
    return DecodeTil(image, sink, progress, image.alignMode);
}
