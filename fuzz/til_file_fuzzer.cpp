// Feeds arbitrary bytes through everything that reads a .til file, as the viewer and the converter
// run it: Open's header read and choice of kind, the matching decoder in every alignment mode (and
// the re-decode that "Set pall..." runs on a row-record picture), and the conversion of the decoded
// buffers into TGA pixels in memory. The input is the file; it is read through a stream over the
// bytes, so no file is written per input.
//
// Besides the sanitizers, every run checks what the callers rely on:
// - a decode gives 1 with no message, or 0 with exactly one message box;
// - a decode never changes type, sub, imgX, imgY, loaded or alignMode;
// - after a 1, the surface is imgX x imgY, the progress protocol ran to imgY, and the TGA
//   conversion accepts the buffers and yields imgX x imgY x 3 bytes;
// - the TGA pixels are the pixels on the surface (type 1), and every cell of the index canvas is
//   what the surface shows there (type 3).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "export/picture_source.h"
#include "fuzz/fuzz_support.h"
#include "platform/ddraw/ddraw.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/palette.h"
#include "til/til_header.h"
#include "til/til_image.h"

namespace {

// A header may announce up to 2^28 pixels on a few bytes, and the display gives such a surface
// (a gigabyte, and seconds of work per decode, by design). Here larger pictures than this meet a
// display that has no memory for them, so they take the refusal path, and each input stays fast:
// the work of a decode grows with the picture, and every path of it is reached by small ones.
constexpr std::uint64_t kDecodedPixels = std::uint64_t{1} << 16;

// Checks the progress protocol: range 0..imgY, position 0, then y + 1 before each row y.
struct ProgressCheck : win::ProgressTarget {
    int messages = 0;
    std::int64_t range = -1;
    std::int64_t position = -1;
    void SendProgressMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
        if (message == win::PBM_SETRANGE32) {
            FUZZ_CHECK(messages == 0 && wParam == 0);
            range = static_cast<std::int64_t>(lParam);
        } else {
            FUZZ_CHECK(message == win::PBM_SETPOS);
            FUZZ_CHECK(static_cast<std::int64_t>(wParam) == position + 1);
            position = static_cast<std::int64_t>(wParam);
        }
        ++messages;
    }
};

struct MessageCount : win::MessageBoxHost {
    int boxes = 0;
    int MessageBox(win::HWND, const std::string&, const std::string&, win::UINT) override {
        ++boxes;
        return win::IDOK;
    }
};

// The headless display a converter uses: a display object without a screen.
DisplayState& Display() {
    static DisplayState* display = [] {
        auto* state = new DisplayState;
        FUZZ_CHECK(ddraw::DirectDrawCreateEx(nullptr, &state->directDraw) == ddraw::DD_OK);
        return state;
    }();
    return *display;
}

// A palette in which every entry differs from every other, so a wrong index shows.
Palette DistinctPalette(std::uint8_t salt) {
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = static_cast<std::uint8_t>(i);
        palette[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        palette[4 * i + 2] = static_cast<std::uint8_t>(i ^ salt);
        palette[4 * i + 3] = 0x5A;
    }
    return palette;
}

std::uint32_t SurfacePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

void CheckConversion(const TilImage& image, const ddraw::IDirectDrawSurface7& surface) {
    std::vector<std::uint8_t> bgr;
    SourceStatus status = SourceStatus::Ok;
    const bool converted = ConvertToBgr(image, bgr, nullptr, &status);
    FUZZ_CHECK(status == SourceStatus::Ok);
    FUZZ_CHECK(converted);
    const std::uint64_t width = static_cast<std::uint64_t>(image.imgX);
    const std::uint64_t height = static_cast<std::uint64_t>(image.imgY);
    FUZZ_CHECK(bgr.size() == width * height * 3);
    if (image.type != kTypeFlat || width == 0 || height == 0)
        return;  // an empty surface has no rows
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint32_t* row = surface.Row(static_cast<int>(y));
        FUZZ_CHECK(row != nullptr);
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint8_t* p = bgr.data() + 3 * (y * width + x);
            FUZZ_CHECK(row[x] == SurfacePixel(p[2], p[1], p[0]));
        }
    }
}

// A row-record picture: a cell of the index canvas that holds a non-zero index shows that index's
// colour on the surface; a cell holding 0 was either covered by index 0 or covered by no row.
void CheckIndexCanvas(const TilImage& image, const ddraw::IDirectDrawSurface7& surface) {
    const std::uint64_t width = static_cast<std::uint64_t>(image.imgX);
    const std::uint64_t height = static_cast<std::uint64_t>(image.imgY);
    FUZZ_CHECK(image.indexCanvas.size() == width * height);
    FUZZ_CHECK(image.rowPlacement.size() == height);
    if (width == 0 || height == 0) return;  // an empty surface has no rows
    const Rgb zero = PaletteColour(image.palette, 0);
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint32_t* row = surface.Row(static_cast<int>(y));
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint8_t index = image.indexCanvas[y * width + x];
            const Rgb c = PaletteColour(image.palette, index);
            const std::uint32_t shown = row[x];
            if (index != 0) {
                FUZZ_CHECK(shown == SurfacePixel(c.r, c.g, c.b));
            } else {
                FUZZ_CHECK(shown == 0 || shown == SurfacePixel(zero.r, zero.g, zero.b));
            }
        }
    }
}

enum class Decoder { ByKind, SplPalette };

void DecodeAndCheck(TilImage& image, Decoder decoder, int mode) {
    DisplayState& display = Display();
    MessageCount messages;
    display.messages = &messages;
    ProgressCheck progress;

    const std::int32_t type = image.type, sub = image.sub, imgX = image.imgX, imgY = image.imgY;
    const std::int32_t loaded = image.loaded, alignMode = image.alignMode;

    const bool tooLarge =
        static_cast<std::uint64_t>(imgX) * static_cast<std::uint64_t>(imgY) > kDecodedPixels;
    ddraw::InjectedFaults().createSystemMemory = tooLarge;
    ddraw::InjectedFaults().createVideoMemory = tooLarge;
    const int result = decoder == Decoder::ByKind
                           ? DecodeTil(image, display, progress, mode)
                           : DecodeRowsSplPalette(image, display, progress, mode);
    ddraw::InjectedFaults() = {};
    display.messages = nullptr;
    if (tooLarge) FUZZ_CHECK(result == 0 && display.tilSurface == nullptr);

    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(image.type == type && image.sub == sub && image.imgX == imgX && image.imgY == imgY &&
               image.loaded == loaded && image.alignMode == alignMode);
    if (result == 0) {
        FUZZ_CHECK(messages.boxes == 1);
        return;
    }
    FUZZ_CHECK(messages.boxes == 0);
    const ddraw::IDirectDrawSurface7* surface = display.tilSurface;
    FUZZ_CHECK(surface != nullptr);
    FUZZ_CHECK(surface->Width() == imgX && surface->Height() == imgY);
    FUZZ_CHECK(progress.range == imgY && progress.position == imgY);

    image.loaded = 1;  // as every caller stores the result
    if (image.type == kTypeRows) CheckIndexCanvas(image, *surface);
    CheckConversion(image, *surface);
    image.loaded = loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TilImage image;
    FUZZ_CHECK(image.tilFile.Adopt(OpenMemoryStream(data, size)));

    // Open: measure the file, read the header, decide the kind.
    FUZZ_CHECK(FileLength(image.tilFile.get()) == static_cast<std::int64_t>(size));
    ReadTilHeader(image);
    FUZZ_CHECK(image.type >= 0 && image.type <= 0xFFFF && image.imgX >= 0 && image.imgX <= 0xFFFF &&
               image.imgY >= 0 && image.imgY <= 0xFFFF);
    if (!ReadTilSub(image)) {
        // No decoder for this kind: nothing is decoded and nothing is said.
        MessageCount messages;
        Display().messages = &messages;
        ProgressCheck progress;
        FUZZ_CHECK(DecodeTil(image, Display(), progress, image.alignMode) == 0);
        FUZZ_CHECK(messages.boxes == 0 && progress.messages == 0);
        Display().messages = nullptr;
        return 0;
    }

    if (NeedsPaletteFile(image)) {
        // The palette file is looked for by its number; its colours come from that file.
        const std::string name = PaletteFileName(ReadPaletteNumber(image));
        FUZZ_CHECK(name.size() > 4 && name.compare(name.size() - 4, 4, ".spl") == 0);
        image.palette = DistinctPalette(0x33);
    }

    if (image.type == kTypeFlat) {
        DecodeAndCheck(image, Decoder::ByKind, image.alignMode);
    } else {
        // Open in the starting mode, then the three buttons, and a mode no button sets.
        for (int mode : {kAlignOffset, kAlignLeft, kAlignRight, 7}) {
            DecodeAndCheck(image, Decoder::ByKind, mode);
        }
        // "Set pall..." on a row-record picture decodes it again with the chosen palette.
        image.palette = DistinctPalette(0xC5);
        DecodeAndCheck(image, Decoder::SplPalette, kAlignOffset);
    }
    ReleaseImageSurface(Display());
    return 0;
}
