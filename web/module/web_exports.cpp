// The module's exports: the web codec (web_codec.h) bound with embind for the JavaScript wrapper
// (quorvex-til-api.js). Bytes come in by pointer into module memory with their lengths as
// JavaScript numbers (so a length past 32 bits is seen as the length it is, and refused); each
// call returns the handle of a result, which `describe` turns into an object whose buffers are
// views into module memory and which `release` frees. Everything the wrapper knows of the codec
// (its kinds, alignments, caps and the names of its codes and hints) comes from here.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "export/tga_format.h"
#include "til/caps.h"
#include "til/palette.h"
#include "til/pixel_info.h"
#include "til/status.h"
#include "til/til_header.h"
#include "til/til_kind.h"
#include "web/module/web_codec.h"

namespace {

using emscripten::val;

struct WebResult {
    Status status;
    WebHeader header;
    std::unique_ptr<WebPicture> picture;
    std::unique_ptr<WebThumbnail> thumbnail;
    OwnedBuffer<std::uint8_t> bytes;                         // a whole TGA file
    ImportedTil encoded;                                     // encode
    std::unique_ptr<WebRows> rows;                           // a picture given a few rows at a time
    std::vector<std::uint8_t> scratch;                       // the rows last asked for
    std::array<std::uint8_t, kTgaHeaderBytes> tgaHead = {};  // the TGA header of `rows`
};

std::uintptr_t Handle(WebResult* result) { return reinterpret_cast<std::uintptr_t>(result); }
WebResult* Result(std::uintptr_t handle) { return reinterpret_cast<WebResult*>(handle); }

// Bytes in module memory with the length JavaScript gave. A length past `cap` is never read, so
// it is kept only as "past the cap" (cap + 1): nothing of it is taken, and no 32-bit size wraps.
WebBytes Given(std::uintptr_t pointer, double length, std::uint64_t cap) {
    if (!(length >= 0) || length > static_cast<double>(cap)) {
        return {nullptr, static_cast<std::size_t>(cap + 1)};
    }
    return {reinterpret_cast<const std::uint8_t*>(pointer), static_cast<std::size_t>(length)};
}

std::optional<WebBytes> GivenIf(bool given, std::uintptr_t pointer, double length,
                                std::uint64_t cap) {
    if (!given) return std::nullopt;
    return Given(pointer, length, cap);
}

// The palette's bytes: only the block a palette file holds from its start is ever read, so the
// wrapper copies no more of it than that.
constexpr std::uint64_t kPaletteFileBytes = kPaletteBlockSkip + kPaletteBytes;

WebOptions Options(bool hasPalette, std::uintptr_t palette, double paletteLength, int align) {
    WebOptions options;
    options.palette = GivenIf(hasPalette, palette, paletteLength, kPaletteFileBytes);
    options.alignMode = static_cast<RowAlign>(align);
    return options;
}

const char* CodeName(StatusCode code) {
    switch (code) {
        case StatusCode::Ok:
            return "Ok";
        case StatusCode::Failed:
            return "Failed";
        case StatusCode::CannotCreate:
            return "CannotCreate";
        case StatusCode::NoMemory:
            return "NoMemory";
        case StatusCode::Refused:
            return "Refused";
        case StatusCode::WriteFailed:
            return "WriteFailed";
        case StatusCode::SinkRefused:
            return "SinkRefused";
        case StatusCode::NothingToDecode:
            return "NothingToDecode";
        case StatusCode::NoPalette:
            return "NoPalette";
    }
    return "Failed";
}

val HintName(StatusHint hint) {
    switch (hint) {
        case StatusHint::None:
            return val::null();
        case StatusHint::MapToNearest:
            return val("MapToNearest");
        case StatusHint::SetAlphaThreshold:
            return val("SetAlphaThreshold");
        case StatusHint::UseAlignment:
            return val("UseAlignment");
        case StatusHint::TurnOver:
            return val("TurnOver");
        case StatusHint::DropTransparency:
            return val("DropTransparency");
        case StatusHint::GivePaletteFile:
            return val("GivePaletteFile");
    }
    return val::null();
}

val Position(const StatusPosition& at) {
    val position = val::object();
    position.set("x", at.x);
    position.set("y", at.y);
    return position;
}

// A refusal's facts, the fields that apply only.
val FactsOf(const StatusFacts& facts) {
    val out = val::object();
    if (!facts.fileName.empty()) out.set("fileName", facts.fileName);
    if (facts.pixels != 0) out.set("pixels", static_cast<double>(facts.pixels));
    if (facts.colours != 0) out.set("colours", static_cast<double>(facts.colours));
    if (!facts.firstColours.empty()) {
        val colours = val::array();
        for (const StatusColour& c : facts.firstColours) {
            val colour = val::object();
            colour.set("r", c.r);
            colour.set("g", c.g);
            colour.set("b", c.b);
            colour.set("at", Position(c.at));
            colour.set("nearestEntry", c.nearestEntry);
            colour.set("entryR", c.entryR);
            colour.set("entryG", c.entryG);
            colour.set("entryB", c.entryB);
            colour.set("distance", c.distance);
            colours.call<void>("push", colour);
        }
        out.set("firstColours", colours);
    }
    if (facts.first) out.set("first", Position(*facts.first));
    if (facts.alpha >= 0) out.set("alpha", facts.alpha);
    if (!facts.alignment.empty()) out.set("alignment", facts.alignment);
    if (!facts.exportedAlignment.empty()) out.set("exportedAlignment", facts.exportedAlignment);
    if (facts.upsideDown) out.set("upsideDown", true);
    if (facts.bottomUpHeader) out.set("bottomUpHeader", true);
    return out;
}

val FailureOf(const Status& status) {
    val failure = val::object();
    failure.set("reason", status.reason());
    failure.set("code", std::string(CodeName(status.code())));
    failure.set("hint", HintName(status.hint()));
    failure.set("facts", FactsOf(status.facts()));
    if (status.errorNumber() != 0) failure.set("errorNumber", status.errorNumber());
    return failure;
}

val HeaderOf(const WebHeader& header) {
    val out = val::object();
    out.set("type", header.type);
    out.set("sub", header.sub);
    const std::optional<TilKind> kind = KindOf(header.type, header.sub);
    out.set("kind", kind ? val(std::string(KindName(*kind))) : val::null());
    out.set("width", header.width);
    out.set("height", header.height);
    out.set("paletteFile", header.paletteFile.empty() ? val::null() : val(header.paletteFile));
    return out;
}

// A view of bytes in module memory: valid until the memory grows or the result is released.
template <typename T>
val View(const T* data, std::size_t count) {
    if (data == nullptr) return val::null();
    return val(emscripten::typed_memory_view(count * sizeof(T),
                                             reinterpret_cast<const std::uint8_t*>(data)));
}

// What a result holds: {failure, header, paletted, rgba, indices, palette, bytes, thumbnail},
// every buffer a view into module memory (null where the result has none).
val Describe(std::uintptr_t handle) {
    const WebResult& result = *Result(handle);
    val out = val::object();
    out.set("failure", result.status ? val::null() : FailureOf(result.status));
    out.set("header", HeaderOf(result.header));
    const WebPicture* picture = result.picture.get();
    if (result.rows) {
        const WebRows& rows = *result.rows;
        out.set("paletted", rows.paletted);
        out.set("indices", rows.paletted && result.status
                               ? View(rows.source.pixels, rows.source.PixelCount())
                               : val::null());
        out.set("palette", rows.paletted && result.status ? View(rows.palette, sizeof rows.palette)
                                                          : val::null());
        out.set("tgaHead", View(result.tgaHead.data(), result.tgaHead.size()));
    }
    const bool paletted = picture != nullptr && picture->paletted;
    if (!result.rows) out.set("paletted", paletted);
    out.set("rgba", picture != nullptr && picture->rgba.exists()
                        ? View(picture->rgba.data(), picture->rgba.size())
                        : val::null());
    if (!result.rows) {
        out.set("indices", paletted ? View(picture->indices, picture->rgba.size()) : val::null());
        out.set("palette",
                paletted ? View(picture->palette, sizeof picture->palette) : val::null());
    }
    if (result.bytes.exists()) {
        out.set("bytes", View(result.bytes.data(), result.bytes.size()));
    } else {
        out.set("bytes", View(result.encoded.bytes.data(), result.encoded.bytes.size()));
    }
    if (result.thumbnail && result.thumbnail->rgba.exists()) {
        val thumbnail = val::object();
        thumbnail.set("width", result.thumbnail->width);
        thumbnail.set("height", result.thumbnail->height);
        thumbnail.set("rgba", View(result.thumbnail->rgba.data(), result.thumbnail->rgba.size()));
        out.set("thumbnail", thumbnail);
    } else {
        out.set("thumbnail", val::null());
    }
    return out;
}

void Release(std::uintptr_t handle) { delete Result(handle); }

// `head`: the file's first bytes (up to headerBytes), `tail`: its last (up to tailBytes),
// `fileSize`: its length.
std::uintptr_t Header(std::uintptr_t head, double headLength, std::uintptr_t tail,
                      double tailLength, double fileSize) {
    auto* result = new WebResult;
    const WebFileEnd end{Given(tail, tailLength, kForeignTailBytes),
                         fileSize >= 0 ? static_cast<std::uint64_t>(fileSize) : 0};
    result->status = WebReadHeader(Given(head, headLength, kWebHeadBytes), &result->header, end);
    return Handle(result);
}

std::uintptr_t Decode(std::uintptr_t file, double length, bool hasPalette, std::uintptr_t palette,
                      double paletteLength, int align) {
    auto* result = new WebResult;
    result->picture = std::make_unique<WebPicture>();
    result->status =
        WebDecode(Given(file, length, kWebMaxFileBytes),
                  Options(hasPalette, palette, paletteLength, align), result->picture.get());
    result->header = result->picture->header;
    return Handle(result);
}

// A picture decoded for its pixels to be taken a few rows at a time (RgbaRows, TgaRows).
std::uintptr_t OpenRows(std::uintptr_t file, double length, bool hasPalette, std::uintptr_t palette,
                        double paletteLength, int align) {
    auto* result = new WebResult;
    result->rows = std::make_unique<WebRows>();
    WebRows& rows = *result->rows;
    result->status = WebOpenRows(Given(file, length, kWebMaxFileBytes),
                                 Options(hasPalette, palette, paletteLength, align), &rows);
    result->header = rows.header;
    if (result->status) result->tgaHead = TgaHeader(rows.source.width, rows.source.height);
    return Handle(result);
}

// Rows [y, y + count) of an opened picture, `bytesPerPixel` a pixel, made by `make` into the
// result's scratch buffer: a view of them, valid until the next call; null for rows the picture
// does not have.
template <typename Make>
val Rows(std::uintptr_t handle, std::uint32_t y, std::uint32_t count, std::size_t bytesPerPixel,
         Make make) {
    WebResult& result = *Result(handle);
    if (!result.rows || !result.status) return val::null();
    const PictureSource& source = result.rows->source;
    if (y > source.height || count > source.height - y) return val::null();
    result.scratch.resize(std::size_t{source.width} * count * bytesPerPixel);
    make(*result.rows, y, count, result.scratch.data());
    return View(result.scratch.data(), result.scratch.size());
}

val RgbaRows(std::uintptr_t handle, std::uint32_t y, std::uint32_t count) {
    return Rows(handle, y, count, 4,
                [](const WebRows& rows, std::uint32_t from, std::uint32_t n, std::uint8_t* out) {
                    WebRgbaRows(rows, from, n, reinterpret_cast<std::uint32_t*>(out));
                });
}

val TgaRows(std::uintptr_t handle, std::uint32_t y, std::uint32_t count) {
    return Rows(handle, y, count, 3, WebTgaRows);
}

// The thumbnail of a picture whose longer side is at most `box`.
std::uintptr_t Thumbnail(std::uintptr_t file, double length, bool hasPalette,
                         std::uintptr_t palette, double paletteLength, int align,
                         std::uint32_t box) {
    auto* result = new WebResult;
    result->thumbnail = std::make_unique<WebThumbnail>();
    result->status = WebMakeThumbnail(Given(file, length, kWebMaxFileBytes),
                                      Options(hasPalette, palette, paletteLength, align), box,
                                      result->thumbnail.get());
    result->header = result->thumbnail->header;
    return Handle(result);
}

// `alphaThreshold` 0: none given.
std::uintptr_t Encode(std::uintptr_t rgba, double length, std::uint32_t width, std::uint32_t height,
                      bool hasLike, std::uintptr_t like, double likeLength, std::string kind,
                      bool hasPalette, std::uintptr_t palette, double paletteLength,
                      std::int32_t paletteNumber, int align, bool nearest, int alphaThreshold) {
    auto* result = new WebResult;
    WebEncodeOptions options;
    options.like = GivenIf(hasLike, like, likeLength, kWebMaxFileBytes);
    options.kind = std::move(kind);
    options.palette = GivenIf(hasPalette, palette, paletteLength, kPaletteFileBytes);
    options.paletteNumber = paletteNumber;
    options.alignMode = static_cast<RowAlign>(align);
    options.settings.nearest = nearest;
    if (alphaThreshold != 0) options.settings.alphaThreshold = alphaThreshold;
    result->status =
        WebEncode(Given(rgba, length, 4 * kWebMaxPixels), width, height, options, &result->encoded);
    return Handle(result);
}

// The file half of the Info report of a file named `title`: {report} or {failure}.
val FileReportOf(std::uintptr_t head, double headLength, std::uintptr_t tail, double tailLength,
                 double fileSize, std::string title) {
    const WebFileEnd end{Given(tail, tailLength, kForeignTailBytes),
                         fileSize >= 0 ? static_cast<std::uint64_t>(fileSize) : 0};
    std::string report;
    const Status made = WebFileReport(Given(head, headLength, kWebHeadBytes), end, title, &report);
    val out = val::object();
    out.set("failure", made ? val::null() : FailureOf(made));
    out.set("report", report);
    return out;
}

// The tooltip's words for one pixel of a decoded picture of the kind kTilKinds[kind]: `index`
// for the paletted kinds, `covered` false for a cell no row of a sprite covers; the colour
// decode gave it (for the 16-bit kind, the stored value is the colour's top bits, as Colour16
// spreads them).
std::string DescribePixelOf(int kind, std::int32_t x, std::int32_t y, int index, int r, int g,
                            int b, bool covered) {
    if (kind < 0 || kind >= static_cast<int>(std::size(kTilKinds))) return {};
    const TilKind which = kTilKinds[kind];
    if (HasRows(which) && !covered) return DescribeUncoveredPixel(x, y);
    const Rgb colour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                     static_cast<std::uint8_t>(b)};
    if (IsPaletted(which)) {
        return DescribeIndexPixel(x, y, static_cast<std::uint8_t>(index), colour);
    }
    const auto value = static_cast<std::uint16_t>(((colour.r >> 3) << 11) | ((colour.g >> 2) << 5) |
                                                  (colour.b >> 3));
    return DescribeValuePixel(x, y, value);
}

// "left, offset or right": names listed as a refusal lists them.
std::string ListOf(const val& names) {
    const auto count = names["length"].as<unsigned>();
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0) text += i + 1 == count ? " or " : ", ";
        text += names[i].as<std::string>();
    }
    return text;
}

val AlignmentNames() {
    val names = val::array();
    for (RowAlign align : kRowAligns) names.call<void>("push", std::string(AlignName(align)));
    return names;
}

val KindNames() {
    val names = val::array();
    for (TilKind kind : kTilKinds) names.call<void>("push", std::string(KindName(kind)));
    return names;
}

// The number of the alignment a name (or a synonym of one) names; -1 for any other text. The
// text is taken whole, so a NUL in it is part of the name.
int AlignNumber(std::string text) {
    if (text == "x") return static_cast<int>(RowAlign::Offset);
    const std::optional<RowAlign> align = AlignNamed(text);
    return align ? static_cast<int>(*align) : -1;
}

std::string UnknownAlignText(std::string given) {
    return "unknown align '" + given + "' (" + ListOf(AlignmentNames()) + ")";
}

// What the codec is: its kinds, its alignments and its caps.
val Facts() {
    val kinds = val::array();
    for (TilKind kind : kTilKinds) {
        val entry = val::object();
        entry.set("name", std::string(KindName(kind)));
        entry.set("type", TypeOf(kind));
        entry.set("sub", SubOf(kind));
        entry.set("paletted", IsPaletted(kind));
        entry.set("rows", HasRows(kind));
        kinds.call<void>("push", entry);
    }
    val caps = val::object();
    caps.set("maxPixels", static_cast<double>(kWebMaxPixels));
    caps.set("maxFileBytes", static_cast<double>(kWebMaxFileBytes));
    caps.set("maxEncodedBytes", static_cast<double>(kMaxEncodedBytes));
    caps.set("maxSide", static_cast<double>(kMaxImportSide));
    caps.set("paletteFileBytes", static_cast<double>(kPaletteFileBytes));
    caps.set("headerBytes", static_cast<double>(kWebHeadBytes));
    caps.set("tailBytes", static_cast<double>(kForeignTailBytes));
    val facts = val::object();
    facts.set("kinds", kinds);
    facts.set("kindNames", KindNames());
    facts.set("alignments", AlignmentNames());
    facts.set("defaultAlignment", std::string(AlignName(RowAlign::Offset)));
    facts.set("caps", caps);
    return facts;
}

}  // namespace

EMSCRIPTEN_BINDINGS(quorvex_til) {
    emscripten::function("qtilFacts", &Facts);
    emscripten::function("qtilAlignNumber", &AlignNumber);
    emscripten::function("qtilUnknownAlignText", &UnknownAlignText);
    emscripten::function("qtilHeader", &Header);
    emscripten::function("qtilDecode", &Decode);
    emscripten::function("qtilThumbnail", &Thumbnail);
    emscripten::function("qtilOpenRows", &OpenRows);
    emscripten::function("qtilRgbaRows", &RgbaRows);
    emscripten::function("qtilTgaRows", &TgaRows);
    emscripten::function("qtilEncode", &Encode);
    emscripten::function("qtilDescribe", &Describe);
    emscripten::function("qtilFileReport", &FileReportOf);
    emscripten::function("qtilDescribePixel", &DescribePixelOf);
    emscripten::function("qtilRelease", &Release);
}
