#include "plugins/common/plugin_picture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "display/display_state.h"
#include "export/picture_source.h"
#include "platform/ddraw/ddraw.h"
#include "til/decoders.h"
#include "til/file_io.h"
#include "til/palette.h"
#include "til/til_header.h"

namespace {

// The decoders' message boxes: the first one is why the picture failed.
class FirstMessage final : public win::MessageBoxHost {
  public:
    int MessageBox(win::HWND, const std::string& text, const std::string&, win::UINT) override {
        if (first.empty()) first = text;
        return win::IDOK;
    }
    std::string first;
};

class NoProgressMessages final : public win::ProgressTarget {
  public:
    void SendProgressMessage(win::UINT, win::WPARAM, win::LPARAM) override {}
};

bool Fail(std::string* reason, std::string text) {
    *reason = std::move(text);
    return false;
}

}  // namespace

struct PluginPicture::Decoded {
    TilImage image;
    PictureSource source;
};

PluginPicture::PluginPicture() : decoded_(std::make_unique<Decoded>()) {}
PluginPicture::~PluginPicture() = default;

std::uint32_t PluginPicture::Width() const { return decoded_->source.width; }
std::uint32_t PluginPicture::Height() const { return decoded_->source.height; }
bool PluginPicture::Paletted() const {
    return decoded_->source.kind == PictureSource::Kind::Indexed;
}
const Palette& PluginPicture::Colours() const { return *decoded_->source.palette; }
const std::uint8_t* PluginPicture::StoredRow(std::uint32_t y) const {
    return decoded_->source.Row(y);
}

std::optional<std::string> RefusalFor(const TilHeaderFacts& facts) {
    if (facts.width == 0 || facts.height == 0) {
        return "the picture is empty (" + std::to_string(facts.width) + " x " +
               std::to_string(facts.height) + " pixels)";
    }
    if (facts.Pixels() > kPluginMaxPixels) {
        return "the picture is " + std::to_string(facts.width) + " x " +
               std::to_string(facts.height) + " pixels, more than the " +
               std::to_string(kPluginMaxPixels) + " a plugin takes";
    }
    return std::nullopt;
}

bool PluginPicture::DecodeFile(const std::string& path, std::string* reason) {
    // Only a regular file: a pipe or a device named .til could keep the host program waiting.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return Fail(reason, path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return Fail(reason, path + ": not a regular file");
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return Fail(reason, path + ": " + std::strerror(errno));
    return Decode(stream, std::filesystem::path(path).parent_path().string(), reason);
}

bool PluginPicture::DecodeBytes(std::span<const std::uint8_t> bytes, std::string* reason) {
    if (bytes.size() < kTilHeaderBytes) return Fail(reason, "not a .til file: no whole header");
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    if (stream == nullptr) return Fail(reason, std::strerror(errno));
    return Decode(stream, std::nullopt, reason);
}

bool PluginPicture::Decode(std::FILE* stream, const std::optional<std::string>& folder,
                           std::string* reason) {
    decoded_->image.tilFile.Adopt(stream);
    return DecodeOpen(folder, reason);
}

bool PluginPicture::DecodeOpen(const std::optional<std::string>& folder, std::string* reason) {
    std::uint8_t head[kTilHeaderBytes] = {};
    ReadAt(decoded_->image.tilFile.get(), 0, head, sizeof head);
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(head);
    if (!facts) {
        return Fail(reason, "not a .til picture: type " + std::to_string(head[0] | (head[1] << 8)) +
                                " is not 1 or 3");
    }
    if (std::optional<std::string> refusal = RefusalFor(*facts)) return Fail(reason, *refusal);

    ReadTilHeader(decoded_->image);
    ReadTilSub(decoded_->image);
    if (facts->NeedsPaletteFile()) {
        const std::string name = PaletteFileNameOf(*facts);
        if (!folder) {
            return Fail(reason, "this sprite takes its colours from the palette file " + name +
                                    " beside it, which cannot be found when the picture is read "
                                    "from a stream; open the .til file by its name");
        }
        const std::string path =
            folder->empty() ? name : (std::filesystem::path(*folder) / name).string();
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            !LoadPaletteFile(path.c_str(), decoded_->image.palette)) {
            return Fail(reason, "cannot open its palette file " + path);
        }
    }

    FirstMessage messages;
    DisplayState display;
    display.messages = &messages;
    display.screen = nullptr;
    if (ddraw::DirectDrawCreateHeadless(&display.directDraw) != ddraw::DD_OK) {
        return Fail(reason, "no display object");
    }
    NoProgressMessages progress;
    const int loaded = DecodeTil(decoded_->image, display, progress, decoded_->image.alignMode);
    ReleaseImageSurface(display);
    ReleaseDirectDraw(display);
    if (loaded == 0) {
        return Fail(reason,
                    messages.first.empty() ? "the picture could not be decoded" : messages.first);
    }
    if (SelectPictureSource(decoded_->image, &decoded_->source) != SourceStatus::Ok) {
        return Fail(reason, "the picture could not be decoded");
    }
    return true;
}

bool PluginPicture::HasUncoveredCells() const {
    if (decoded_->image.type != kTypeRows) return false;
    for (std::uint32_t y = 0; y < Height(); ++y) {
        const CoveredSpan span = Covered(y);
        if (span.from != 0 || span.to != Width()) return true;
    }
    return false;
}

CoveredSpan PluginPicture::Covered(std::uint32_t y) const {
    if (decoded_->image.type != kTypeRows) return {0, Width()};
    return CoveredColumns(decoded_->image.rowPlacement[y], decoded_->image.imgX);
}

void PluginPicture::ColourRow(std::uint32_t y, std::uint8_t* out, bool alpha) const {
    const CoveredSpan span = Covered(y);
    const std::uint8_t* stored = StoredRow(y);
    for (std::uint32_t x = 0; x < Width(); ++x) {
        const Rgb c = Paletted() ? PaletteColour(Colours(), stored[x])
                                 : Colour16(stored[2 * x], stored[2 * x + 1]);
        *out++ = c.r;
        *out++ = c.g;
        *out++ = c.b;
        if (alpha) *out++ = x >= span.from && x < span.to ? 255 : 0;
    }
}
