#include "plugins/gimp/til_file_glue.h"

#include <cstring>
#include <new>
#include <utility>

#include "import/import_picture.h"
#include "import/original_target.h"
#include "import/picture.h"
#include "import/til_template.h"
#include "output/atomic_file.h"
#include "plugins/common/plugin_picture.h"
#include "til/file_io.h"
#include "til/folder_files.h"
#include "til/til_header.h"

namespace {

// The import's reasons are written for the converter's user and name its options; an editor's
// user is told what to do in the editor instead.
std::string InEditorWords(std::string reason) {
    const std::pair<const char*, const char*> words[] = {
        {"(--nearest maps each to its nearest entry)",
         "(a .til file can show only the colours of its palette: use those of the colour map the "
         "image was opened with)"},
        {"--alpha-threshold N says which count as covered",
         "a .til file has no partial transparency (Layer > Transparency > Threshold Alpha makes "
         "every pixel opaque or transparent)"},
        {"a picture of type 1 has no transparency",
         "this .til file cannot hold transparency (remove the alpha channel, or fill those "
         "pixels)"},
    };
    for (const auto& [option, text] : words) {
        if (const std::size_t at = reason.find(option); at != std::string::npos) {
            reason.replace(at, std::strlen(option), text);
        }
    }
    return reason;
}

// The picture the import reads, made of the editor's pixels.
Picture PictureOf(const EditorImage& image) {
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    const std::uint64_t cells = picture.PixelCount();
    switch (image.mode) {
        case EditorMode::Indexed:
            picture.indexed = true;
            picture.indices = image.pixels;
            picture.paletteColours = image.colormap;
            break;
        case EditorMode::IndexedAlpha:
            picture.indexed = true;
            picture.paletteColours = image.colormap;
            picture.indices.resize(cells);
            picture.pixelAlpha.resize(cells);
            for (std::uint64_t i = 0; i < cells; ++i) {
                picture.indices[i] = image.pixels[2 * i];
                picture.pixelAlpha[i] = image.pixels[2 * i + 1];
            }
            break;
        case EditorMode::Rgb:
            picture.rgba.resize(4 * cells);
            for (std::uint64_t i = 0; i < cells; ++i) {
                std::memcpy(&picture.rgba[4 * i], &image.pixels[3 * i], 3);
                picture.rgba[4 * i + 3] = 255;
            }
            break;
        case EditorMode::RgbAlpha:
            picture.rgba = image.pixels;
            break;
    }
    return picture;
}

// The colours an indexed image's indices point at: an index past its colour map is refused (the
// import would read past the colours).
Status IndicesInColormap(const EditorImage& image) {
    if (!IsIndexed(image.mode)) return Status::Ok();
    if (image.colormap.empty() || image.colormap.size() > 256) {
        return Status::Failure("the image's colour map has " +
                                   std::to_string(image.colormap.size()) +
                                   " colours; a .til file takes 1 to 256",
                               StatusCode::Refused);
    }
    const std::size_t step = BytesPerPixel(image.mode);
    for (std::size_t i = 0; i < image.pixels.size(); i += step) {
        if (image.pixels[i] >= image.colormap.size()) {
            return Status::Failure("a pixel uses colour " + std::to_string(image.pixels[i]) +
                                       " of a colour map of " +
                                       std::to_string(image.colormap.size()) + " colours",
                                   StatusCode::Refused);
        }
    }
    return Status::Ok();
}

// What the file made is matched against when the image came from `original`: its kind, palette
// and palette number, and its rows when the image still has its size.
Status TargetFromOriginal(const std::string& original, const EditorImage& image, TilTemplate* tmpl,
                          ImportTarget* target, bool* useOriginal) {
    std::FILE* file = nullptr;
    std::int64_t length = 0;
    if (Status opened = OpenRegularFile(original.c_str(), &file, &length); !opened) {
        return Status::Failure("cannot read " + original +
                               ", the file the image was opened from: " + opened.reason());
    }
    ImportTarget fromOriginal;
    fromOriginal.alignMode = target->alignMode;
    const Status read = ReadOriginalTarget(file, length, std::nullopt, tmpl, &fromOriginal);
    std::fclose(file);
    if (!read) {
        return Status::Failure(original + ", the file the image was opened from: " + read.reason(),
                               read.code());
    }
    // An image converted to indexed colours from a 16-bit picture becomes a paletted file of its
    // own; every other image keeps its original's kind.
    if (fromOriginal.kind == TilKind::Direct16 && IsIndexed(image.mode)) {
        *useOriginal = false;
        return Status::Ok();
    }
    *useOriginal = true;
    *target = fromOriginal;
    // A picture of another size (cropped, scaled) has rows of its own; only the kind and the
    // palette stay.
    if (tmpl->imgX != image.width || tmpl->imgY != image.height) target->tmpl = nullptr;
    if (target->kind == TilKind::RowsSplPalette) {
        const std::string path = InFolder(FolderOf(original), PaletteFileName(tmpl->paletteNumber));
        if (Status loaded = LoadPaletteFile(path.c_str(), target->palette); !loaded) {
            return Status::Failure("cannot open the palette file " + path + ": " + loaded.reason(),
                                   StatusCode::NoPalette);
        }
    }
    return Status::Ok();
}

}  // namespace

std::size_t BytesPerPixel(EditorMode mode) {
    switch (mode) {
        case EditorMode::Indexed:
            return 1;
        case EditorMode::IndexedAlpha:
            return 2;
        case EditorMode::Rgb:
            return 3;
        case EditorMode::RgbAlpha:
            return 4;
    }
    return 4;
}

bool IsIndexed(EditorMode mode) {
    return mode == EditorMode::Indexed || mode == EditorMode::IndexedAlpha;
}

Result<EditorImage> ReadTilForEditor(const std::string& path) {
    PluginPicture picture;
    if (Status decoded = picture.DecodeFile(path); !decoded) return decoded;
    const std::uint32_t width = picture.Width();
    const std::uint32_t height = picture.Height();
    const bool alpha = picture.HasUncoveredCells();
    EditorImage image;
    image.width = width;
    image.height = height;
    if (!picture.Paletted()) {
        image.mode = EditorMode::Rgb;
        image.pixels.resize(std::size_t{3} * width * height);
        for (std::uint32_t y = 0; y < height; ++y) {
            picture.ColourRow(y, &image.pixels[std::size_t{3} * width * y], false);
        }
        return image;
    }
    image.mode = alpha ? EditorMode::IndexedAlpha : EditorMode::Indexed;
    image.colormap.resize(256);
    for (int i = 0; i < 256; ++i) {
        image.colormap[i] = PaletteColour(picture.Colours(), static_cast<std::uint8_t>(i));
    }
    const std::size_t step = BytesPerPixel(image.mode);
    image.pixels.assign(step * width * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* stored = picture.StoredRow(y);
        const CoveredSpan span = picture.Covered(y);
        std::uint8_t* out = &image.pixels[step * width * y];
        for (std::uint32_t x = 0; x < width; ++x) {
            out[step * x] = stored[x];
            if (alpha) out[step * x + 1] = x >= span.from && x < span.to ? 255 : 0;
        }
    }
    return image;
}

Status ExportRefusal(std::uint32_t width, std::uint32_t height) {
    const std::string size =
        "the image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > kMaxImportSide || height > kMaxImportSide) {
        return Status::Failure(size + "; a .til file holds at most " +
                                   std::to_string(kMaxImportSide) + " pixels a side",
                               StatusCode::Refused);
    }
    if (std::uint64_t{width} * height > kPluginMaxPixels) {
        return Status::Failure(
            size + ", more than the " + std::to_string(kPluginMaxPixels) + " this plug-in exports",
            StatusCode::Refused);
    }
    return Status::Ok();
}

Status WriteTilFromEditor(const EditorImage& image, const std::string& path,
                          const std::optional<std::string>& original) {
    if (Status refusal = ExportRefusal(image.width, image.height); !refusal) return refusal;
    if (image.pixels.size() !=
        BytesPerPixel(image.mode) * std::size_t{image.width} * image.height) {
        return Status::Failure("the image's pixels do not fill its size", StatusCode::Refused);
    }
    if (Status indices = IndicesInColormap(image); !indices) return indices;
    try {
        const Picture picture = PictureOf(image);
        TilTemplate tmpl;
        ImportTarget target;
        bool useOriginal = false;
        if (original) {
            if (Status matched = TargetFromOriginal(*original, image, &tmpl, &target, &useOriginal);
                !matched) {
                return matched;
            }
        }
        if (!useOriginal) {
            switch (image.mode) {
                case EditorMode::Indexed:
                    target.kind = TilKind::Paletted8;
                    break;
                case EditorMode::IndexedAlpha:
                    target.kind = TilKind::RowsOwnPalette;
                    break;
                case EditorMode::Rgb:
                case EditorMode::RgbAlpha:
                    target.kind = TilKind::Direct16;
                    break;
            }
            if (IsIndexed(image.mode)) PictureOwnPalette(picture, target.palette);
            target.writtenPalette = target.palette;
        }
        const ImportResult imported = ImportPicture(picture, target, ImportSettings{});
        if (!imported) return Status::Failure(InEditorWords(imported.reason()), imported.code());
        const std::vector<std::uint8_t>& bytes = imported->bytes;
        AtomicFile file;
        if (!file.Create(path.c_str())) {
            return Status::SystemFailure(
                "cannot create " + path + ": " + std::strerror(file.error()), file.error(),
                StatusCode::CannotCreate);
        }
        if (!file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
            return Status::SystemFailure(
                "cannot write " + path + ": " + std::strerror(file.error()), file.error(),
                StatusCode::WriteFailed);
        }
        return Status::Ok();
    } catch (const std::bad_alloc&) {
        return Status::Failure("not enough memory to export the image", StatusCode::NoMemory);
    }
}
