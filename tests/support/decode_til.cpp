#include "support/decode_til.h"

#include <cstdio>

#include "display/display_state.h"
#include "platform/ddraw/ddraw.h"
#include "til/decoders.h"
#include "til/til_header.h"

namespace {

struct SilentProgress final : win::ProgressTarget {
    void SendProgressMessage(win::UINT, win::WPARAM, win::LPARAM) override {}
};

struct SilentMessages final : win::MessageBoxHost {
    int MessageBox(win::HWND, const std::string&, const std::string&, win::UINT) override {
        return win::IDOK;
    }
};

}  // namespace

DecodedTil DecodeToPicture(const std::vector<std::uint8_t>& bytes, int alignMode,
                           const std::optional<Palette>& splPalette) {
    DecodedTil out;
    TilImage image;
    std::FILE* stream = bytes.empty()
                            ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (!image.tilFile.Adopt(stream)) return out;
    ReadTilHeader(image);
    ReadTilSub(image);
    if (splPalette && NeedsPaletteFile(image)) image.palette = *splPalette;
    SilentMessages messages;
    DisplayState display;
    display.messages = &messages;
    if (ddraw::DirectDrawCreateHeadless(&display.directDraw) != ddraw::DD_OK) return out;
    SilentProgress progress;
    out.loaded = DecodeTil(image, display, progress, alignMode);
    ReleaseImageSurface(display);
    ReleaseDirectDraw(display);
    out.type = image.type;
    out.sub = image.sub;
    out.imgX = image.imgX;
    out.imgY = image.imgY;
    out.palette = image.palette;
    if (out.loaded == 0) return out;
    const bool rows = image.type == kTypeRows;
    const auto& pixels = rows ? image.indexCanvas : image.dataBuffer;
    if (pixels.exists()) out.pixels.assign(pixels.data(), pixels.data() + pixels.size());
    if (rows && image.rowPlacement.exists()) {
        out.placement.assign(image.rowPlacement.data(),
                             image.rowPlacement.data() + image.rowPlacement.size());
    }
    return out;
}
