/*
 * Turns a picture into the bytes of a .til file. EncodePicture builds an ImportTarget in one of
 * two ways and then hands it, with the settings, to ImportPicture. With a template, TemplateTarget
 * reads the original's header, refuses a size mismatch before reading further, and takes kind,
 * palette number and rows from ReadOriginalTarget. It then takes the palette from the request or
 * from the numbered palette file beside the template. Without a template, the kind is named in
 * words and the palette comes from the request or from the picture. Every failure fills in
 * WriteOutcome through Fail, and reasons from the import are reworded by InScriptWords into a
 * script's argument names.
 */
#include "python/til_writer.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "import/original_target.h"
#include "import/placement_check.h"
#include "import/til_template.h"
#include "python/til_reader.h"
#include "til/folder_files.h"
#include "til/palette.h"
#include "til/til_header.h"

namespace {

// Sets the fault, reason and path and returns false, so that each failure can end with `return
// Fail(...)`.
bool Fail(WriteOutcome* out, WriteFault fault, std::string reason, std::string path = {}) {
    out->fault = fault;
    out->reason = std::move(reason);
    out->path = std::move(path);
    return false;
}

// The target of a picture written against its original: the original's kind, palette, palette
// number and rows; the palette of a sprite-spl original lies in its numbered palette file.
bool TemplateTarget(const WriteRequest& request, PictureSize picture, TilTemplate* tmpl,
                    ImportTarget* target, WriteOutcome* out) {
    // Precondition: `request.templateBytes` holds a value. EncodePicture calls this only when it
    // does.
    const std::vector<std::uint8_t>& bytes = *request.templateBytes;
    TilHeaderValues header;
    ReadError refused;
    if (!ReadHeaderBytes(bytes.data(), bytes.size(), &header, &refused)) {
        return Fail(out, WriteFault::Template, "the template: " + refused.reason);
    }
    // Sizes from the header first: a template of another size is not read further.
    const PictureSize tmplSize{static_cast<std::uint32_t>(header.facts.width),
                               static_cast<std::uint32_t>(header.facts.height)};
    if (tmplSize.width != picture.width || tmplSize.height != picture.height) {
        return Fail(out, WriteFault::Picture, SizeMismatch(picture, tmplSize));
    }
    // This is a second stream over the same bytes, closed right after ReadOriginalTarget whether
    // or not the read succeeded.
    std::FILE* stream = OpenMemoryStream(bytes.data(), bytes.size());
    if (stream == nullptr) return Fail(out, WriteFault::Template, "cannot read the template");
    const Status read =
        ReadOriginalTarget(stream, static_cast<std::int64_t>(bytes.size()), picture, tmpl, target);
    std::fclose(stream);
    if (!read) return Fail(out, WriteFault::Template, "the template: " + read.reason());
    if (request.palette) {
        // Exported through another palette, matched through it; the file keeps its own.
        target->palette = PaletteFromFileBytes(*request.palette);
    } else if (target->kind == TilKind::RowsSplPalette) {
        // Only a sprite-spl original without a given palette needs its numbered palette file. A
        // template that came as bytes has no folder, so it fails here unless a palette is passed.
        const std::string name = PaletteFileName(tmpl->paletteNumber);
        if (!request.templateFolder) {
            return Fail(out, WriteFault::PaletteMissing,
                        "the template takes its colours from the palette file " + name +
                            ", and no folder to look for it in was given (pass a palette)",
                        name);
        }
        const std::string path = InFolder(*request.templateFolder, name);
        // The message uses errno as LoadPaletteFile left it.
        if (!LoadPaletteFile(path.c_str(), target->palette)) {
            return Fail(
                out, WriteFault::PaletteMissing,
                "cannot open the template's palette file " + path + ": " + std::strerror(errno),
                path);
        }
    }
    return true;
}

// The import's reasons name tilconv's options; a script gives them as keyword arguments.
std::string InScriptWords(std::string reason) {
    // Order matters: "--alpha-threshold N" comes before "--alpha-threshold", so the longer form is
    // replaced whole. Otherwise it would read "alpha_threshold N".
    const std::pair<const char*, const char*> words[] = {
        {"--alpha-threshold N", "alpha_threshold=N"},
        {"--alpha-threshold", "alpha_threshold"},
        {"--nearest", "nearest=True"},
        {"-a left", "align='left'"},
        {"-a offset", "align='offset'"},
        {"-a right", "align='right'"},
    };
    for (const auto& [option, argument] : words) {
        // Each search resumes after the text just put in. For example, after "-a left" becomes
        // "align='left'", the next search starts 12 characters on, so the replacement is never
        // scanned again.
        for (std::size_t at = reason.find(option); at != std::string::npos;
             at = reason.find(option, at + std::strlen(argument))) {
            reason.replace(at, std::strlen(option), argument);
        }
    }
    return reason;
}

}  // namespace

bool EncodePicture(const Picture& picture, const WriteRequest& request, WriteOutcome* out) {
    TilTemplate tmpl;
    ImportTarget target;
    // The alignment is set before either branch, so both the template's placement check and the
    // import see it.
    target.alignMode = request.alignMode;
    if (request.templateBytes) {
        // A template and a kind are exclusive: the template fixes the kind.
        if (!request.kind.empty()) {
            return Fail(out, WriteFault::Request,
                        "a template gives the kind: do not give kind as well");
        }
        if (!TemplateTarget(request, {picture.width, picture.height}, &tmpl, &target, out)) {
            return false;
        }
        // A picture shown in another alignment than `align`, or upside down, would come back
        // skewed or flipped: tilconv's refusal, in a script's words.
        if (Status refused = PlacementRefusal(picture, target); !refused) {
            return Fail(out, WriteFault::Picture, InScriptWords(refused.reason()));
        }
    } else {
        const std::optional<TilKind> kind = KindNamed(request.kind);
        if (!kind) {
            return Fail(
                out, WriteFault::Request,
                "unknown kind '" + request.kind + "' (paletted, rgb565, sprite or sprite-spl)");
        }
        target.kind = *kind;
        target.paletteNumber = request.paletteNumber;
        // Only Direct16 (rgb565) needs no palette. Every other kind takes the given palette, or
        // else the indexed picture's own palette, or is refused.
        if (request.palette) {
            target.palette = PaletteFromFileBytes(*request.palette);
        } else if (target.kind != TilKind::Direct16 &&
                   !PictureOwnPalette(picture, target.palette)) {
            return Fail(
                out, WriteFault::Request,
                "a " + request.kind + " file needs a palette: give one, or a picture in mode P");
        }
        // Without a template, the palette written into the file is the one matched against. With a
        // template, TemplateTarget leaves `writtenPalette` as ReadOriginalTarget set it.
        target.writtenPalette = target.palette;
    }

    ImportResult imported = ImportPicture(picture, target, request.settings);
    // The import's reason mentions tilconv options, so it is reworded before being reported.
    if (!imported) return Fail(out, WriteFault::Picture, InScriptWords(imported.reason()));
    out->result = imported.Take();
    return true;
}
