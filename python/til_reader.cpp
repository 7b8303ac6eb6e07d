#include "python/til_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "til/decoders.h"
#include "til/file_io.h"
#include "til/folder_files.h"
#include "til/foreign_file.h"
#include "til/palette.h"
#include "til/pixel_sink.h"
#include "til/progress.h"
#include "til/row_coverage.h"
#include "til/til_header.h"
#include "til/til_open.h"

namespace {

bool Fail(ReadError* error, ReadFault fault, std::string reason, std::string path = {}) {
    error->fault = fault;
    error->reason = std::move(reason);
    error->path = std::move(path);
    return false;
}

// How a script's picture finds the palette of a type-3 sub-0 file: the numbered palette file
// beside it, else the palette the script gave, else none; the file's name and the system's error
// number are kept for the exception.
class ScriptPaletteLookup final : public PaletteLookup {
  public:
    explicit ScriptPaletteLookup(const std::optional<Palette>& given) : given_(given) {}
    void Trying(const std::string& path, const std::string&) override { path_ = path; }
    Status Otherwise(TilImage& image, const Status& why) override {
        errorNumber_ = errno;
        if (given_) {
            image.palette = *given_;
            return Status::Ok();
        }
        return Status::Failure("cannot open its palette file " + path_ + ": " + why.reason());
    }
    const std::string& path() const { return path_; }
    int errorNumber() const { return errorNumber_; }

  private:
    const std::optional<Palette>& given_;
    std::string path_;
    int errorNumber_ = 0;
};

std::uint64_t PixelCount(std::int32_t imgX, std::int32_t imgY) {
    return static_cast<std::uint64_t>(std::max(imgX, 0)) *
           static_cast<std::uint64_t>(std::max(imgY, 0));
}

// The header Open read into `image`, with the kind and the size checked. `name`: the file's name
// (empty for bytes), by which a file of another kind may be told.
bool CheckHeader(const TilImage& image, std::string_view name, TilHeaderValues* header,
                 ReadError* error) {
    const std::optional<TilHeaderFacts> facts = HeaderFactsOf(image);
    header->fileSize = image.fileSize > 0 ? static_cast<std::uint64_t>(image.fileSize) : 0;
    if (!facts) {
        const ForeignFile foreign = RecogniseForeignFile(image.tilFile.get(), name);
        if (foreign.kind != ForeignFile::Kind::Unknown) {
            return Fail(error, ReadFault::Unsupported, foreign.what + ", not a .til file");
        }
        return Fail(error, ReadFault::Unsupported,
                    "unsupported type " + std::to_string(image.type) +
                        " (only types 1 and 3 are .til pictures)");
    }
    header->facts = *facts;
    if (header->facts.Pixels() > kScriptMaxPixels) {
        return Fail(error, ReadFault::TooLarge,
                    "the header announces " + std::to_string(image.imgX) + " x " +
                        std::to_string(image.imgY) + " pixels, more than the " +
                        std::to_string(kScriptMaxPixels) + " a picture may have");
    }
    return true;
}

std::optional<Palette> GivenPalette(const PaletteChoice& choice) {
    if (!choice.given) return std::nullopt;
    return PaletteFromFileBytes(*choice.given);
}

// The cells each row covers, and whether palette index 0 can stand for the uncovered ones.
void FillCoverage(const TilImage& image, DecodedTil* out) {
    const std::uint32_t width = static_cast<std::uint32_t>(image.imgX);
    const std::uint32_t height = static_cast<std::uint32_t>(image.imgY);
    out->coverage.assign(std::uint64_t{width} * height, 0);
    out->rows.assign(image.rowPlacement.data(), image.rowPlacement.data() + height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const CoveredSpan span = CoveredColumns(image.rowPlacement[y], image.imgX);
        const std::uint64_t row = std::uint64_t{y} * width;
        std::fill(out->coverage.begin() + row + span.from, out->coverage.begin() + row + span.to,
                  1);
    }
    out->transparentIndex = FindUncoveredCells(image, out->pixels.data()).MarkedByIndex0() ? 0 : -1;
}

// Decodes the file Open has read into `image`, as Open goes on with it: the numbered palette file
// of a sprite-spl picture looked for in `folder`, the rows placed in `alignMode`. A given palette
// then replaces the file's own, as the viewer's "Set pall..." does. `name` is passed on to
// CheckHeader.
bool DecodeRead(TilImage& image, std::string_view name, const std::optional<std::string>& folder,
                const PaletteChoice& choice, RowAlign alignMode, DecodedTil* out,
                ReadError* error) {
    if (!CheckHeader(image, name, &out->header, error)) return false;
    out->alignMode = alignMode;
    image.alignMode = alignMode;
    const bool rows = HasRows(out->header.facts.kind);
    out->hasPalette = out->header.facts.Paletted();
    const std::optional<Palette> given = GivenPalette(choice);
    if (NeedsPaletteFile(image) && !folder && !given) {
        const std::string name = PaletteFileName(ReadPaletteNumber(image));
        return Fail(error, ReadFault::PaletteMissing,
                    "the picture takes its colours from the palette file " + name +
                        ", and no folder to look for it in was given (pass a palette)",
                    name);
    }

    // Bytes have no folder: their numbered palette file is looked for in none but the current
    // one, and the given palette stands in for it.
    ScriptPaletteLookup palettes(given);
    NoPixelSink sink;
    NoProgress progress;
    const Status opened = DecodeOpenTil(image, folder.value_or(""), palettes, sink, progress);
    if (opened.code() == StatusCode::NoPalette) {
        error->errorNumber = palettes.errorNumber();
        return Fail(error, ReadFault::PaletteMissing, opened.reason(), palettes.path());
    }
    if (!opened) return Fail(error, ReadFault::Failed, opened.reason());
    if (NeedsPaletteFile(image) && !given) out->paletteFile = palettes.path();

    if (given && out->hasPalette) image.palette = *given;
    out->palette = image.palette;
    const std::uint64_t pixels = PixelCount(image.imgX, image.imgY);
    if (rows) {
        out->pixels.assign(image.indexCanvas.data(), image.indexCanvas.data() + pixels);
        FillCoverage(image, out);
    } else {
        const std::uint64_t bytes = pixels * (out->header.facts.Paletted() ? 1 : 2);
        out->pixels.assign(image.dataBuffer.data(), image.dataBuffer.data() + bytes);
    }
    return true;
}

}  // namespace

std::FILE* OpenMemoryStream(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

Palette PaletteFromFileBytes(const std::vector<std::uint8_t>& bytes) {
    Palette palette{};
    TilFile stream;
    if (stream.Adopt(OpenMemoryStream(bytes.data(), bytes.size()))) {
        ReadPaletteBlock(stream.get(), 0, palette);
    }
    return palette;
}

std::string NumberedPaletteName(const TilHeaderValues& header) {
    return header.facts.NeedsPaletteFile() ? header.facts.PaletteFileName() : std::string();
}

bool ReadHeaderBytes(const std::uint8_t* data, std::size_t size, TilHeaderValues* header,
                     ReadError* error) {
    TilImage image;
    if (Status read = ReadTilStream(image, OpenMemoryStream(data, size)); !read) {
        return Fail(error, ReadFault::Failed, "cannot read the header bytes: " + read.reason());
    }
    return CheckHeader(image, "", header, error);
}

bool DecodeBytes(const std::uint8_t* data, std::size_t size, const PaletteChoice& palette,
                 RowAlign alignMode, DecodedTil* out, ReadError* error) {
    TilImage image;
    if (Status read = ReadTilStream(image, OpenMemoryStream(data, size)); !read) {
        return Fail(error, ReadFault::Failed, "cannot read the file's bytes: " + read.reason());
    }
    return DecodeRead(image, "", palette.folder, palette, alignMode, out, error);
}

bool DecodePath(const std::string& path, const PaletteChoice& palette, RowAlign alignMode,
                DecodedTil* out, ReadError* error) {
    TilImage image;
    if (Status read = ReadTilFile(image, path); !read) {
        error->errorNumber = errno;
        return Fail(error, ReadFault::CannotOpen, "cannot open " + path + ": " + read.reason(),
                    path);
    }
    return DecodeRead(image, NameOf(path), FolderOf(path), palette, alignMode, out, error);
}
