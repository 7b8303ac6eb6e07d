// The reader over the codec as it was before it became a library of its own (decoders that draw on
// a display): built only in a tree without til/til_open.h. Once the codec library is merged this
// file goes; python/til_reader.cpp is the reader over it.
#include "python/til_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "display/display_state.h"
#include "platform/ddraw/ddraw.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/palette.h"
#include "til/row_coverage.h"
#include "til/til_header.h"

namespace fs = std::filesystem;

namespace {

// A "rb" stream over bytes that stay owned by the caller; an empty input reads as an empty file.
std::FILE* OpenMemoryStream(const std::uint8_t* data, std::size_t size) {
    // An empty input opens /dev/null, not fmemopen with a zero size, so that it still gets a
    // stream that reads as end of file at once. The const_cast only fits fmemopen's signature: the
    // "rb" mode never writes to the bytes.
    if (size == 0) return std::fopen("/dev/null", "rb");
    return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

// Fills in the fault, reason and path and returns false, so every caller can end with `return
// Fail(...)`. It leaves `errorNumber` alone: callers that report the system's error number set it
// before they call.
bool Fail(ReadError* error, ReadFault fault, std::string reason, std::string path = {}) {
    error->fault = fault;
    error->reason = std::move(reason);
    error->path = std::move(path);
    return false;
}

// Drops every progress message the decoders send, since a headless decode has no window to receive
// them.
class NoProgress final : public win::ProgressTarget {
  public:
    void SendProgressMessage(win::UINT, win::WPARAM, win::LPARAM) override {}
};

// The decoders' message boxes; the first one says why a decode failed.
class MessageKeeper final : public win::MessageBoxHost {
  public:
    // Keeps only the first text and answers IDOK, so the decoder goes on as if each box had been
    // dismissed. DecodeOpen reports `first` as the reason a decode failed.
    int MessageBox(win::HWND, const std::string& text, const std::string&, win::UINT) override {
        if (first.empty()) first = text;
        return win::IDOK;
    }
    std::string first;
};

// A display object with no screen: the decoders draw on surfaces that keep no pixels, and the
// picture is taken from the image state's buffers.
class HeadlessDisplay {
  public:
    // The display state is left with no screen. If the headless DirectDraw object cannot be made,
    // `directDraw` is reset to null, which DecodeOpen checks before it decodes.
    explicit HeadlessDisplay(win::MessageBoxHost& messages) {
        state.messages = &messages;
        state.screen = nullptr;
        if (ddraw::DirectDrawCreateHeadless(&state.directDraw) != ddraw::DD_OK) {
            state.directDraw = nullptr;
        }
    }
    // Releases the image surface first and the DirectDraw object after it, whichever way
    // DecodeOpen leaves the state.
    ~HeadlessDisplay() {
        ReleaseImageSurface(state);
        ReleaseDirectDraw(state);
    }
    // Copying is deleted: a copy's destructor would release the same surface and DirectDraw object
    // a second time.
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    DisplayState state;
};

// A negative side counts as 0, and the product is taken in 64 bits. For example, imgX = -3 and
// imgY = 10 give 0, and 65535 x 65535 does not wrap around as it would in 32 bits.
std::uint64_t PixelCount(std::int32_t imgX, std::int32_t imgY) {
    return static_cast<std::uint64_t>(std::max(imgX, 0)) *
           static_cast<std::uint64_t>(std::max(imgY, 0));
}

// The header of the open file, with the kind decided and the size checked.
bool ReadCheckedHeader(TilImage& image, std::uint64_t fileSize, TilHeaderValues* header,
                       ReadError* error) {
    // The header fields are copied before the kind is checked, so an unsupported file still
    // reports its type and size. Its `sub` reads as 0 because ReadTilSub did not accept it.
    ReadTilHeader(image);
    const bool decodable = ReadTilSub(image);
    header->type = image.type;
    header->sub = decodable ? image.sub : 0;
    header->imgX = image.imgX;
    header->imgY = image.imgY;
    // Read for every type; only NumberedPaletteName uses it, and only for the row kind with sub 0.
    header->paletteReference = ReadU32At(image.tilFile.get(), kPaletteReferenceOffset);
    header->fileSize = fileSize;
    if (!decodable) {
        return Fail(error, ReadFault::Unsupported,
                    "unsupported type " + std::to_string(image.type) +
                        " (only types 1 and 3 are .til pictures)");
    }
    // The size is checked from the header alone, before any buffer for the picture exists. This is
    // why ReadHeaderBytes can refuse a huge picture cheaply.
    const std::uint64_t pixels = PixelCount(image.imgX, image.imgY);
    if (pixels > kScriptMaxPixels) {
        return Fail(error, ReadFault::TooLarge,
                    "the header announces " + std::to_string(image.imgX) + " x " +
                        std::to_string(image.imgY) + " pixels, more than the " +
                        std::to_string(kScriptMaxPixels) + " a picture may have");
    }
    return true;
}

// Fails only when no stream can be made over the bytes. A short palette is still read.
bool ReadGivenPalette(const std::vector<std::uint8_t>& bytes, Palette& palette) {
    TilFile stream;
    if (!stream.Adopt(OpenMemoryStream(bytes.data(), bytes.size()))) return false;
    ReadPaletteBlock(stream.get(), 0, palette);
    return true;
}

// The cells each row covers, and whether palette index 0 can stand for the uncovered ones.
void FillCoverage(const TilImage& image, DecodedTil* out) {
    const std::uint32_t width = static_cast<std::uint32_t>(image.imgX);
    const std::uint32_t height = static_cast<std::uint32_t>(image.imgY);
    out->coverage.assign(std::uint64_t{width} * height, 0);
    out->rows.assign(image.rowPlacement.data(), image.rowPlacement.data() + height);
    bool anyUncovered = false;
    bool zeroCovered = false;
    for (std::uint32_t y = 0; y < height; ++y) {
        const CoveredSpan span = CoveredColumns(image.rowPlacement[y], image.imgX);
        // A span narrower than the width leaves cells of that row uncovered. For example, width 7
        // with the span 2..6 covers 4 cells, so `anyUncovered` becomes true.
        if (span.to - span.from < width) anyUncovered = true;
        const std::uint64_t row = std::uint64_t{y} * width;
        std::fill(out->coverage.begin() + row + span.from, out->coverage.begin() + row + span.to,
                  1);
        // Reads `out->pixels`, so DecodeOpen must fill the pixels before it calls FillCoverage. A
        // single index 0 inside any covered span means index 0 cannot mark the uncovered cells.
        if (span.from < span.to &&
            std::memchr(out->pixels.data() + row + span.from, 0, span.to - span.from) != nullptr) {
            zeroCovered = true;
        }
    }
    // For example, a 7 x 5 picture whose rows all cover columns 0..7 has no uncovered cell, so the
    // result is -1 even when no covered cell holds 0.
    out->transparentIndex = anyUncovered && !zeroCovered ? 0 : -1;
}

// Decodes the open `image.tilFile`.
bool DecodeOpen(TilImage& image, std::uint64_t fileSize, const PaletteChoice& choice, int alignMode,
                DecodedTil* out, ReadError* error) {
    if (!ReadCheckedHeader(image, fileSize, &out->header, error)) return false;
    out->alignMode = alignMode;
    // The row kind always has a palette. A flat picture has one only with sub 1; any other sub is
    // read as 16-bit.
    const bool rows = image.type == kTypeRows;
    out->hasPalette = rows || image.sub == 1;

    Palette given{};
    // The given palette is parsed only for a picture that has a palette. For a 16-bit picture it
    // is ignored and cannot fail.
    if (choice.given && out->hasPalette && !ReadGivenPalette(*choice.given, given)) {
        return Fail(error, ReadFault::Failed, "the palette bytes cannot be read");
    }
    // A given palette stands in for the numbered palette file, which is then never opened. Without
    // one, a folder is required, and an empty folder means the bare name, looked up from the
    // current directory.
    if (NeedsPaletteFile(image)) {
        if (choice.given) {
            image.palette = given;
        } else {
            const std::string name = NumberedPaletteName(out->header);
            if (!choice.folder) {
                return Fail(error, ReadFault::PaletteMissing,
                            "the picture takes its colours from the palette file " + name +
                                ", and no folder to look for it in was given (pass a palette)",
                            name);
            }
            // For example, the folder "maps" and the name N.spl give "maps/N.spl", while the
            // folder "" gives "N.spl".
            const std::string path =
                choice.folder->empty() ? name : (fs::path(*choice.folder) / name).string();
            if (!LoadPaletteFile(path.c_str(), image.palette)) {
                // errno is saved before anything else can change it. The message then uses the
                // same value.
                error->errorNumber = errno;
                return Fail(error, ReadFault::PaletteMissing,
                            "cannot open its palette file " + path + ": " + std::strerror(errno),
                            path);
            }
            out->paletteFile = path;
        }
    }

    // The keeper is declared before the display, which holds a pointer to it, so the display is
    // destroyed first and never points at a keeper that is gone.
    MessageKeeper messages;
    HeadlessDisplay display(messages);
    if (display.state.directDraw == nullptr) {
        return Fail(error, ReadFault::Failed, "cannot make a display object");
    }
    NoProgress progress;
    // A result of 0 means the decode failed. The first message box text explains why, when the
    // decoder showed one.
    if (DecodeTil(image, display.state, progress, alignMode) == 0) {
        return Fail(error, ReadFault::Failed,
                    messages.first.empty() ? "the picture could not be decoded" : messages.first);
    }
    // The picture is taken from the image state's buffers, not from the surface, so the surface
    // can go before the copies below.
    ReleaseImageSurface(display.state);

    // For every paletted kind, the given palette replaces the one left in `image.palette`. The
    // pixels stay as indices, so only the colours change.
    if (choice.given && out->hasPalette) image.palette = given;
    out->palette = image.palette;

    const std::uint64_t pixels = PixelCount(image.imgX, image.imgY);
    if (rows) {
        out->pixels.assign(image.indexCanvas.data(), image.indexCanvas.data() + pixels);
        FillCoverage(image, out);
    } else {
        // One byte per pixel for sub 1, two for 16-bit. For example, 7 x 5 gives 35 or 70 bytes.
        const std::uint64_t bytes = pixels * (image.sub == 1 ? 1 : 2);
        out->pixels.assign(image.dataBuffer.data(), image.dataBuffer.data() + bytes);
    }
    return true;
}

}  // namespace

std::string KindName(std::int32_t type, std::int32_t sub) {
    if (type == kTypeFlat) return sub != 0 ? "paletted" : "rgb565";
    if (type == kTypeRows) return sub == 1 ? "sprite" : "sprite-spl";
    return {};
}

// Only the row kind with sub 0 names a numbered palette file. The name is built from the palette
// reference in the header.
std::string NumberedPaletteName(const TilHeaderValues& header) {
    if (header.type != kTypeRows || header.sub != 0) return {};
    return PaletteFileName(static_cast<std::int32_t>(header.paletteReference));
}

bool ReadHeaderBytes(const std::uint8_t* data, std::size_t size, TilHeaderValues* header,
                     ReadError* error) {
    TilImage image;
    // Adopt fails when OpenMemoryStream returned no stream.
    if (!image.tilFile.Adopt(OpenMemoryStream(data, size))) {
        return Fail(error, ReadFault::Failed, "cannot read the header bytes");
    }
    // The whole length of the bytes is reported as the file's size, even when the bytes hold only
    // a header.
    return ReadCheckedHeader(image, size, header, error);
}

bool DecodeBytes(const std::uint8_t* data, std::size_t size, const PaletteChoice& palette,
                 int alignMode, DecodedTil* out, ReadError* error) {
    TilImage image;
    if (!image.tilFile.Adopt(OpenMemoryStream(data, size))) {
        return Fail(error, ReadFault::Failed, "cannot read the file's bytes");
    }
    return DecodeOpen(image, size, palette, alignMode, out, error);
}

bool DecodePath(const std::string& path, const PaletteChoice& palette, int alignMode,
                DecodedTil* out, ReadError* error) {
    std::error_code code;
    // The error_code overload does not throw. A folder is refused before anything is opened, with
    // EISDIR and a message of its own.
    if (fs::is_directory(path, code)) {
        error->errorNumber = EISDIR;
        return Fail(error, ReadFault::CannotOpen, "cannot open " + path + ": is a folder", path);
    }
    TilImage image;
    if (!image.tilFile.Open(path.c_str())) {
        error->errorNumber = errno;
        return Fail(error, ReadFault::CannotOpen,
                    "cannot open " + path + ": " + std::strerror(errno), path);
    }
    // A failed or empty length is reported as a size of 0.
    const std::int64_t length = FileLength(image.tilFile.get());
    return DecodeOpen(image, length > 0 ? static_cast<std::uint64_t>(length) : 0, palette,
                      alignMode, out, error);
}
