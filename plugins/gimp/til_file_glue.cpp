/*
 * Converts between .til files and the editor-neutral EditorImage that the GIMP plug-in moves in
 * and out of GIMP. ReadTilForEditor opens and decodes a file through PluginPicture. When the file
 * is within kMaxCarriedOriginalBytes it keeps the bytes, so the image can carry them. It then
 * hands the pixels to an EditorPixelsOut in strips, or fills the image itself. PackOriginal and
 * UnpackOriginal turn that carried original into bytes and back. WriteTilFromEditor checks the
 * image and picks the target kind and palette, from the original when there is one and from the
 * image's mode otherwise. It then runs the import, copies a sprite's numbered palette file beside
 * the output, and writes the file through AtomicFile. No state is shared between calls except what
 * the caller passes back in as a TilOriginal.
 */
#include "plugins/gimp/til_file_glue.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#include "export/palette_file_copy.h"
#include "import/import_picture.h"
#include "import/original_target.h"
#include "import/picture.h"
#include "import/til_template.h"
#include "output/atomic_file.h"
#include "plugins/common/plugin_picture.h"
#include "til/caps.h"
#include "til/file_io.h"
#include "til/folder_files.h"
#include "til/til_header.h"
#include "til/til_open.h"

namespace {

// The import's reasons are written for the converter's user and name its options; an editor's
// user is told what to do in the editor instead.
std::string InEditorWords(std::string reason) {
    // Each pair maps a phrase the import's messages contain to the wording used in the editor.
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
    // Only the first place each phrase occurs is replaced; a reason that holds none of the phrases
    // comes back unchanged.
    for (const auto& [option, text] : words) {
        if (const std::size_t at = reason.find(option); at != std::string::npos) {
            reason.replace(at, std::strlen(option), text);
        }
    }
    return reason;
}

// The picture the import reads, made of the editor's pixels.
Picture PictureOf(const EditorImage& image) {
    // Expects `image.pixels` to hold exactly BytesPerPixel(mode) bytes per cell;
    // WriteTilFromEditor checks this before it calls here.
    Picture picture;
    picture.width = image.width;
    picture.height = image.height;
    const std::uint64_t cells = picture.PixelCount();
    // Indexed modes keep their indices and colour map. IndexedAlpha splits its interleaved index
    // and alpha pairs into two arrays. Rgb is widened to RGBA with alpha 255, so two pixels of 6
    // bytes become 8 bytes.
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
    // Only indexed images have indices that could point past the colour map.
    if (!IsIndexed(image.mode)) return Status::Ok();
    // An empty colour map and one of more than 256 colours are both refused, since a .til palette
    // holds 1 to 256 entries.
    if (image.colormap.empty() || image.colormap.size() > 256) {
        return Status::Failure("the image's colour map has " +
                                   std::to_string(image.colormap.size()) +
                                   " colours; a .til file takes 1 to 256",
                               StatusCode::Refused);
    }
    // The step is 1 for Indexed and 2 for IndexedAlpha, so only the index byte of each pair is
    // checked. With a 16-colour map, index 16 is the first value refused.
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

// Picks singular or plural wording by count, for example "1 byte" or "300 bytes".
std::string Counted(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Turns a row-major cell number into "(x, y)". Cell 13 of a width-5 image gives "(3, 2)". The
// width must not be 0.
std::string At(std::uint64_t cell, std::uint32_t width) {
    return "(" + std::to_string(cell % width) + ", " + std::to_string(cell / width) + ")";
}

// The form an original is packed in: a tag, then little-endian fields.
constexpr std::array<std::uint8_t, 8> kPackTag = {'Q', 'T', 'I', 'L', 'O', 'R', 'G', '1'};
// The longest path kept: longer than any path the system opens.
constexpr std::size_t kLongestPath = 64 * 1024;

// Writes `bytes` bytes of `value`, lowest byte first. The value 0x0102 written in 2 bytes becomes
// 02 01.
void PutNumber(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads the packed fields in order; every read past the end fails, and fails every read after it.
class Unpacker {
  public:
    // Keeps a read position `at_` that never passes the end of `bytes_`, so the subtraction in Has
    // cannot wrap.
    explicit Unpacker(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Assembles a little-endian number of `bytes` bytes. It leaves the position unchanged when too
    // few bytes remain.
    bool Number(int bytes, std::uint64_t* value) {
        if (!Has(static_cast<std::uint64_t>(bytes))) return false;
        *value = 0;
        for (int i = 0; i < bytes; ++i) *value |= std::uint64_t{bytes_[at_ + i]} << (8 * i);
        at_ += static_cast<std::size_t>(bytes);
        return true;
    }
    // A field of a length read before it, no longer than `cap`.
    template <typename Out>
    bool Field(std::uint64_t cap, Out* out) {
        std::uint64_t length = 0;
        // The declared length is checked against `cap` before the bytes are looked for. A huge
        // length therefore fails without any copy being attempted.
        if (!Number(8, &length) || length > cap || !Has(length)) return false;
        out->assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                    bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += static_cast<std::size_t>(length);
        return true;
    }
    // Lets UnpackOriginal refuse packed data that has bytes left over after its last field.
    bool AtEnd() const { return at_ == bytes_.size(); }

  private:
    bool Has(std::uint64_t n) const { return n <= bytes_.size() - at_; }
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// The palette file a sprite's colours are read from: the numbered one beside it, or, when that
// cannot be read, the one the user chose.
class EditorPaletteLookup final : public PaletteLookup {
  public:
    // `chosen` is the palette file the user picked in place of the sprite's numbered one, or
    // nothing on a first attempt.
    explicit EditorPaletteLookup(const std::optional<std::string>& chosen) : chosen_(chosen) {}
    // Records each palette file path the decoder tries, so `used_` names the numbered file when
    // Otherwise runs.
    void Trying(const std::string& path, const std::string&) override { used_ = path; }
    // Runs when the numbered palette file could not be read. Without a chosen file the open fails,
    // naming that numbered file. With one, the chosen file's colours fill the image's palette
    // instead.
    Status Otherwise(TilImage& image, const Status& why) override {
        const std::string numbered = used_;
        if (!chosen_) {
            return Status::Failure("cannot open its palette file " + numbered + ": " +
                                   why.reason());
        }
        if (Status loaded = LoadPaletteFile(chosen_->c_str(), image.palette); !loaded) {
            return Status::Failure("cannot open the palette file " + *chosen_ +
                                   " chosen in place of " + numbered + ": " + loaded.reason());
        }
        // From here `used_` names the chosen file, so the palette bytes kept with the original
        // (ReadTilForEditor) come from the file actually shown.
        used_ = *chosen_;
        return Status::Ok();
    }
    // The palette file the colours came from (a sprite's), or "".
    const std::string& used() const { return used_; }

  private:
    // Kept as a copy, so the lookup does not depend on the caller's optional outliving it.
    std::optional<std::string> chosen_;
    std::string used_;
};

// The same file under two names.
bool SameFile(const std::string& a, const std::string& b) {
    // The overload taking an error code does not throw. A path that does not exist sets the error,
    // so it counts as not the same file.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// The larger of two sizes, used to find the furthest byte any part of the file needs.
std::uint64_t Greater(std::uint64_t a, std::uint64_t b) { return a > b ? a : b; }

// How many bytes the header of the file open as `file` calls for: the pixels, or the row offset
// table and the records it points at, and a palette block inside the file. 0 for a file whose
// kind has no decoder.
std::uint64_t BytesCalledFor(std::FILE* file, std::uint64_t length) {
    // Zero-filled first, so a header cut short reads its missing bytes as 0, whatever ReadAt
    // returns.
    std::array<std::uint8_t, kTilHeaderBytes> head{};
    ReadAt(file, 0, head.data(), head.size());
    const std::optional<TilHeaderFacts> facts = ReadHeaderFacts(head);
    if (!facts) return 0;
    const std::uint64_t width = static_cast<std::uint64_t>(facts->width);
    const std::uint64_t height = static_cast<std::uint64_t>(facts->height);
    // The end of the palette block: the reference, plus kPaletteBlockSkip bytes not read, plus the
    // palette entries.
    const std::uint64_t block =
        std::uint64_t{facts->paletteReference} + kPaletteBlockSkip + kPaletteBytes;
    switch (facts->kind) {
        case TilKind::Direct16:
            // Two bytes per pixel after the header. For a 10 x 4 picture that is kPixelDataOffset
            // + 80 bytes.
            return kPixelDataOffset + 2 * width * height;
        case TilKind::Paletted8:
            // A paletted picture needs both its pixels and its palette block, so whichever ends
            // later counts.
            return Greater(kPixelDataOffset + width * height, block);
        case TilKind::RowsOwnPalette:
        case TilKind::RowsSplPalette:
            break;
    }
    // Row kinds need their offset table of 4 bytes a row. A sprite with its own palette also needs
    // the palette block.
    std::uint64_t needed = kPixelDataOffset + 4 * height;
    if (facts->kind == TilKind::RowsOwnPalette) needed = Greater(needed, block);
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint64_t entry = kPixelDataOffset + 4 * y;
        // Offset table entries past the end of the file are not read. The table's own end, counted
        // above, already exceeds the length in that case.
        if (entry + 4 > length) break;  // the rest of the table is missing
        // Record offsets in the table count from kPixelDataOffset, not from the start of the file.
        const std::uint64_t record = kPixelDataOffset + ReadU32At(file, entry);
        std::uint64_t end = record + kRowRecordHeadBytes;
        // The record's length field (u16 at record + 2, with kAnchorFlag cleared) is read only
        // when the record head lies inside the file. Otherwise the head alone counts.
        if (end <= length) end += ReadU16At(file, record + 2) & ~kAnchorFlag;
        needed = Greater(needed, end);
    }
    return needed;
}

// What the user is told of a file shorter than its header calls for, or "".
std::string CutShortNote(const std::string& path, std::FILE* file, std::uint64_t length,
                         const PluginPicture& picture) {
    // A file at least as long as its header calls for gets no note.
    const std::uint64_t needed = BytesCalledFor(file, length);
    if (needed <= length) return {};
    // The wording follows what the decoder shows for missing bytes. Sprites show colour 0 or empty
    // rows. Paletted pictures whose colour 0 is not black show that colour. Everything else shows
    // black.
    std::string rest = "the rest is drawn black";
    if (picture.HasUncoveredCells()) {
        rest = "the rest reads as zeros: rows cut short show colour 0, rows past its end are empty";
    } else if (picture.Paletted() && PaletteColour(picture.Colours(), 0) != Rgb{}) {
        rest = "the rest is drawn in colour 0";
    }
    return path + " holds " + Counted(length, "byte", "bytes") + " of the " +
           std::to_string(needed) + " its header calls for: " + rest;
}

// Rows [y, y + count) of `picture` as an image of `mode` holds them, into `out`: indices (and an
// alpha that is 0 exactly where no row covers a cell), or the converter's colours.
void FillRows(const PluginPicture& picture, EditorMode mode, std::uint32_t y, std::uint32_t count,
              std::uint8_t* out) {
    // `out` advances one whole row, step × width bytes, per loop. The buffer must therefore hold
    // `count` rows of the mode's width.
    const std::uint32_t width = picture.Width();
    const std::size_t step = BytesPerPixel(mode);
    for (std::uint32_t row = y; row < y + count; ++row, out += step * width) {
        // RGB rows come from the decoder's colours, with no alpha byte written.
        if (mode == EditorMode::Rgb) {
            picture.ColourRow(row, out, false);
            continue;
        }
        const std::uint8_t* stored = picture.StoredRow(row);
        // Indexed rows are the stored palette indices copied as they are.
        if (mode == EditorMode::Indexed) {
            std::memcpy(out, stored, width);
            continue;
        }
        // IndexedAlpha rows interleave index and alpha: 255 inside the row's covered span [from,
        // to), 0 outside. Width 4 with span 1 to 3 gives alphas 0, 255, 255, 0.
        const CoveredSpan span = picture.Covered(row);
        for (std::uint32_t x = 0; x < width; ++x) {
            out[2 * x] = stored[x];
            out[2 * x + 1] = x >= span.from && x < span.to ? 255 : 0;
        }
    }
}

// What the file made is matched against when the image came from `original`: its kind, palette
// and palette number, and its rows when the image still has its size. The template is the file
// as the image carries it; `notes` says so when the file on disk is no longer that.
Status TargetFromOriginal(const TilOriginal& original, const EditorImage& image,
                          std::vector<std::uint8_t>* heldBytes, TilTemplate* tmpl,
                          ImportTarget* target, bool* useOriginal,
                          std::vector<std::string>* notes) {
    // A carried original is read from its bytes in the image. Only a path-only original is read
    // from disk.
    const std::string& path = original.path;
    std::FILE* file = nullptr;
    std::int64_t length = 0;
    const Status opened = OpenRegularFile(path.c_str(), &file, &length);
    if (original.carried) {
        *heldBytes = original.bytes;
        std::string now;
        if (!opened) {
            now = "is no longer there (" + opened.reason() + ")";
        } else if (PaletteFileAt(path, original.bytes) != PaletteFileThere::Same) {
            now = "has changed since it was opened";
        }
        if (!now.empty()) {
            notes->push_back(path + ", the file the image was opened from, " + now +
                             "; the export followed it as it was opened, which the image keeps");
        }
        // The disk file is closed and the carried bytes are read instead. They live in the
        // caller's `heldBytes`, so the buffer behind this memory stream belongs to the caller.
        if (opened) std::fclose(file);
        file = fmemopen(heldBytes->data(), heldBytes->size(), "rb");
        if (file == nullptr) return Status::Failure(std::strerror(errno));
        length = static_cast<std::int64_t>(heldBytes->size());
    } else {
        // Only the path was kept for an original over the cap, so the file must still be readable.
        // Its present content is used, and the note shows a changed length.
        if (!opened) {
            return Status::Failure(
                "cannot read " + path + ", the file the image was opened from (" +
                    std::to_string(original.length) + " bytes, more than the " +
                    std::to_string(kMaxCarriedOriginalBytes) +
                    " an image keeps of its original, so only its path is kept): " +
                    opened.reason(),
                opened.code());
        }
        notes->push_back(path + ", the file the image was opened from, is larger than the " +
                         std::to_string(kMaxCarriedOriginalBytes) +
                         " bytes an image keeps of its original: the export followed the file "
                         "now there" +
                         (static_cast<std::uint64_t>(length) != original.length
                              ? " (" + std::to_string(length) + " bytes; it had " +
                                    std::to_string(original.length) + " when opened)"
                              : ""));
    }
    ImportTarget fromOriginal;
    // The caller's alignment mode is passed in, because `fromOriginal` replaces the whole target
    // when the original is used.
    fromOriginal.alignMode = target->alignMode;
    const Status read = ReadOriginalTarget(file, length, std::nullopt, tmpl, &fromOriginal);
    std::fclose(file);
    if (!read) {
        return Status::Failure(path + ", the file the image was opened from: " + read.reason(),
                               read.code());
    }
    // An image converted to indexed colours from a 16-bit picture becomes a paletted file of its
    // own; every other image keeps its original's kind.
    if (fromOriginal.kind == TilKind::Direct16 && IsIndexed(image.mode)) {
        *useOriginal = false;
        // With `useOriginal` false, WriteTilFromEditor picks the kind and palette from the image's
        // mode as for any image.
        return Status::Ok();
    }
    *useOriginal = true;
    *target = fromOriginal;
    // A picture of another size (cropped, scaled) has rows of its own; only the kind and the
    // palette stay.
    if (tmpl->imgX != image.width || tmpl->imgY != image.height) target->tmpl = nullptr;
    // A sprite whose colours live in a numbered palette file needs those colours in the target.
    // They come from the palette file bytes the image carries, or else from the numbered file
    // beside the original.
    if (target->kind == TilKind::RowsSplPalette) {
        if (!original.paletteFile.empty()) {
            std::vector<std::uint8_t> palette = original.paletteFile;
            std::FILE* stream = fmemopen(palette.data(), palette.size(), "rb");
            if (stream == nullptr) return Status::Failure(std::strerror(errno));
            // The carried bytes are in palette-file form, so the palette block starts at offset 0.
            ReadPaletteBlock(stream, 0, target->palette);
            std::fclose(stream);
        } else {
            const std::string beside =
                InFolder(FolderOf(path), PaletteFileName(tmpl->paletteNumber));
            // A missing palette file is coded NoPalette, the same code the read uses for a sprite
            // without colours.
            if (Status loaded = LoadPaletteFile(beside.c_str(), target->palette); !loaded) {
                return Status::Failure(
                    "cannot open the palette file " + beside + ": " + loaded.reason(),
                    StatusCode::NoPalette);
            }
        }
    }
    return Status::Ok();
}

// A sprite's palette file, to be put beside the file made: its bytes as the image carries them, or
// as they lie beside the original.
Status PaletteFileToCarry(const TilOriginal& original, std::int32_t paletteNumber,
                          std::vector<std::uint8_t>* bytes) {
    // Carried palette bytes are preferred, so the export works even after the original folder has
    // changed.
    if (!original.paletteFile.empty()) {
        *bytes = original.paletteFile;
        return Status::Ok();
    }
    const std::string from = InFolder(FolderOf(original.path), PaletteFileName(paletteNumber));
    // Otherwise the numbered palette file is read from the original's folder. It must exist, since
    // the sprite written has no colours of its own.
    if (!ReadPaletteFileBytes(from, bytes)) {
        return Status::Failure(
            "cannot read the palette file " + from + ", which the sprite takes its colours from",
            StatusCode::NoPalette);
    }
    return Status::Ok();
}

// Cells the file made holds other than the editor shows them: uncovered cells inside a sprite's
// rows (a row has no holes), written as colour 0; colours a 16-bit picture cannot hold, rounded.
void NoteChangedCells(const std::string& path, const EditorImage& image, TilKind kind,
                      std::uint64_t filledCells, std::vector<std::string>* notes) {
    // Only sprite kinds fill transparent cells. `filledCells` comes from the import, and only
    // IndexedAlpha images carry an alpha to search.
    const std::uint64_t width = image.width;
    if (HasRows(kind) && filledCells > 0 && image.mode == EditorMode::IndexedAlpha) {
        std::uint64_t first = 0;
        bool found = false;
        // Finds the first transparent cell that lies between a row's leftmost and rightmost
        // covered cells, rows in order. Alphas 0, 255, 0, 255 put it at x = 2.
        for (std::uint64_t y = 0; y < image.height && !found; ++y) {
            const std::uint8_t* row = &image.pixels[2 * width * y];
            std::int64_t left = -1, right = -1;
            for (std::uint64_t x = 0; x < width; ++x) {
                if (row[2 * x + 1] == 0) continue;
                if (left < 0) left = static_cast<std::int64_t>(x);
                right = static_cast<std::int64_t>(x);
            }
            for (std::int64_t x = left; left >= 0 && x <= right && !found; ++x) {
                if (row[2 * x + 1] == 0) {
                    first = y * width + static_cast<std::uint64_t>(x);
                    found = true;
                }
            }
        }
        notes->push_back(path + ": " +
                         Counted(filledCells, "transparent pixel lies", "transparent pixels lie") +
                         " inside a row, which a .til file cannot leave empty: written as "
                         "colour 0 of the palette, the first at " +
                         At(first, image.width));
    }
    // Only RGB images written as 16-bit pictures can lose colour precision.
    if (kind == TilKind::Direct16 && !IsIndexed(image.mode)) {
        const std::size_t step = BytesPerPixel(image.mode);
        std::uint64_t rounded = 0;
        std::uint64_t first = 0;
        const std::uint64_t cells = width * image.height;
        for (std::uint64_t i = 0; i < cells; ++i) {
            const std::uint8_t* p = &image.pixels[step * i];
            const Rgb colour{p[0], p[1], p[2]};
            // Each colour is packed to 16 bits and unpacked again through Colour16 (low byte, high
            // byte). It counts as rounded when it does not come back the same.
            const std::uint16_t v = Rgb565(colour);
            if (Colour16(static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8)) ==
                colour) {
                continue;
            }
            if (rounded++ == 0) first = i;
        }
        if (rounded > 0) {
            notes->push_back(path + ": " +
                             Counted(rounded, "pixel has a colour", "pixels have colours") +
                             " a 16-bit .til file cannot hold: rounded to 16 bits, the first at " +
                             At(first, image.width));
        }
    }
}

// A picture of type 1 holds no transparency: an image with any is refused before the import, with
// the way out the editor gives.
Status TransparencyRefusal(const EditorImage& image, TilKind kind) {
    // Row kinds can leave cells uncovered, and images without alpha have nothing transparent, so
    // both pass.
    if (HasRows(kind) ||
        (image.mode != EditorMode::RgbAlpha && image.mode != EditorMode::IndexedAlpha)) {
        return Status::Ok();
    }
    const std::size_t step = BytesPerPixel(image.mode);
    std::uint64_t transparent = 0;
    std::uint64_t first = 0;
    for (std::uint64_t i = 0; i < image.pixels.size() / step; ++i) {
        // The last byte of each pixel is its alpha. Any value below 255 counts, partial
        // transparency included, and the first such cell is remembered for the message.
        if (image.pixels[step * i + step - 1] != 255 && transparent++ == 0) first = i;
    }
    if (transparent == 0) return Status::Ok();
    return Status::Failure(
        Counted(transparent, "pixel is", "pixels are") +
            " transparent or partly transparent, the first at " + At(first, image.width) +
            ", and this .til file cannot hold transparency" +
            (kind == TilKind::Direct16 ? " (a 16-bit picture has none)" : "") +
            ": remove the alpha channel (Layer > Transparency > Remove Alpha Channel)",
        StatusCode::Refused);
}

}  // namespace

// Bytes per cell in `EditorImage::pixels` for each mode. The whole pixel buffer is laid out as
// width × height of these.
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

// Layout: the 8-byte tag, then a 1-byte carried flag and the 8-byte file length. Then path,
// palette file and carried bytes, each as an 8-byte length followed by its bytes.
std::vector<std::uint8_t> PackOriginal(const TilOriginal& original) {
    std::vector<std::uint8_t> out(kPackTag.begin(), kPackTag.end());
    PutNumber(out, original.carried ? 1 : 0, 1);
    PutNumber(out, original.length, 8);
    PutNumber(out, original.path.size(), 8);
    out.insert(out.end(), original.path.begin(), original.path.end());
    PutNumber(out, original.paletteFile.size(), 8);
    out.insert(out.end(), original.paletteFile.begin(), original.paletteFile.end());
    // An uncarried original writes a byte count of 0, even if its `bytes` holds data.
    // UnpackOriginal insists on that.
    const std::size_t bytes = original.carried ? original.bytes.size() : 0;
    PutNumber(out, bytes, 8);
    out.insert(out.end(), original.bytes.begin(),
               original.bytes.begin() + static_cast<std::ptrdiff_t>(bytes));
    return out;
}

std::optional<TilOriginal> UnpackOriginal(std::span<const std::uint8_t> packed) {
    TilOriginal original;
    // Data that does not start with the tag is taken as a bare path. It is refused when empty,
    // longer than kLongestPath, or holding a zero byte.
    if (packed.size() < kPackTag.size() ||
        !std::equal(kPackTag.begin(), kPackTag.end(), packed.begin())) {
        // The older form: the path alone.
        if (packed.empty() || packed.size() > kLongestPath ||
            std::find(packed.begin(), packed.end(), 0) != packed.end()) {
            return std::nullopt;
        }
        original.path.assign(packed.begin(), packed.end());
        return original;
    }
    Unpacker in(packed.subspan(kPackTag.size()));
    std::uint64_t carried = 0;
    // Fields are read in the order PackOriginal writes them, each within its cap. The flag must be
    // 0 or 1, nothing may follow the last field, and the path must be non-empty with no zero byte.
    if (!in.Number(1, &carried) || carried > 1 || !in.Number(8, &original.length) ||
        !in.Field(kLongestPath, &original.path) ||
        !in.Field(kLongestPaletteFile, &original.paletteFile) ||
        !in.Field(kMaxCarriedOriginalBytes, &original.bytes) || !in.AtEnd() ||
        original.path.empty() || original.path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    original.carried = carried == 1;
    // A carried original must hold exactly `length` bytes, and an uncarried one none at all.
    if (original.carried ? original.bytes.size() != original.length : !original.bytes.empty()) {
        return std::nullopt;
    }
    return original;
}

Result<EditorRead> ReadTilForEditor(const std::string& path,
                                    const std::optional<std::string>& paletteFile,
                                    EditorPixelsOut* out) {
    EditorRead read;
    TilOriginal& original = read.original;
    std::error_code error;
    // The kept path is made absolute and normalised, so it still names the file under another
    // working directory. If that fails, the path is kept as given.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    original.path = error ? path : absolute.lexically_normal().string();
    std::FILE* file = nullptr;
    std::int64_t length = 0;
    if (Status opened = OpenRegularFile(path.c_str(), &file, &length); !opened) {
        return Status::Failure(path + ": " + opened.reason(), opened.code());
    }
    original.length = static_cast<std::uint64_t>(length);
    EditorPaletteLookup palettes(paletteFile);
    PluginPicture picture;
    Status decoded;
    try {
        // A file within the cap is read once: the image carries exactly the bytes it shows.
        original.carried = original.length <= kMaxCarriedOriginalBytes;
        if (original.carried) {
            original.bytes.resize(static_cast<std::size_t>(length));
            // A short read fails the open rather than carrying bytes that differ from the file.
            if (ReadAt(file, 0, original.bytes.data(), original.bytes.size()) !=
                original.bytes.size()) {
                const int why = errno;
                std::fclose(file);
                return Status::Failure(path + ": cannot read it: " + std::strerror(why));
            }
            // Decodes the bytes just read, looking for palette files in the file's own folder.
            decoded = picture.DecodeBytesFrom(original.bytes, FolderOf(path), palettes);
        } else {
            decoded = picture.DecodeFile(path, &palettes);
        }
        if (decoded) {
            // The cut-short check re-reads the header and row table. It uses the carried bytes
            // when there are any, so the note describes exactly what was decoded.
            std::FILE* held = original.carried && !original.bytes.empty()
                                  ? fmemopen(original.bytes.data(), original.bytes.size(), "rb")
                                  : nullptr;
            const std::string cut =
                CutShortNote(path, held != nullptr ? held : file, original.length, picture);
            if (held != nullptr) std::fclose(held);
            if (!cut.empty()) read.notes.push_back(cut);
        }
    } catch (const std::bad_alloc&) {
        decoded = Status::Failure("not enough memory to open " + path, StatusCode::NoMemory);
    }
    std::fclose(file);
    if (!decoded) return decoded;
    // A sprite's palette file is kept with the original. If it cannot be read again, one is
    // rebuilt in palette-file form: kPaletteBlockSkip zero bytes, then the colours shown.
    if (!palettes.used().empty() && !ReadPaletteFileBytes(palettes.used(), &original.paletteFile)) {
        // Gone since it was read: the colours shown, in a palette file's form.
        const Palette& colours = picture.Colours();
        original.paletteFile.assign(kPaletteBlockSkip, 0);
        original.paletteFile.insert(original.paletteFile.end(), colours.begin(), colours.end());
    }

    EditorImage& image = read.image;
    image.width = picture.Width();
    image.height = picture.Height();
    // 16-bit pictures become RGB. Paletted ones become indexed, with alpha only when some cell is
    // uncovered, and always with a 256-entry colour map.
    if (!picture.Paletted()) {
        image.mode = EditorMode::Rgb;
    } else {
        image.mode = picture.HasUncoveredCells() ? EditorMode::IndexedAlpha : EditorMode::Indexed;
        image.colormap.resize(256);
        for (int i = 0; i < 256; ++i) {
            image.colormap[i] = PaletteColour(picture.Colours(), static_cast<std::uint8_t>(i));
        }
    }
    const std::size_t rowBytes = BytesPerPixel(image.mode) * image.width;
    try {
        // Without an `out`, the whole picture is filled into `image.pixels` and returned.
        if (out == nullptr) {
            image.pixels.resize(rowBytes * image.height);
            FillRows(picture, image.mode, 0, image.height, image.pixels.data());
            return read;
        }
        // A Begin failure ends the read before any rows are made.
        if (Status begun = out->Begin(image); !begun) return begun;
        // Strips of about a megabyte: the whole picture is never held a second time.
        const std::uint32_t strip =
            static_cast<std::uint32_t>(std::max<std::size_t>(1, (std::size_t{1} << 20) / rowBytes));
        // Sized for one strip, or the whole picture when it is shorter than one.
        std::vector<std::uint8_t> rows(rowBytes * std::min(strip, image.height));
        for (std::uint32_t y = 0; y < image.height; y += strip) {
            const std::uint32_t count = std::min(strip, image.height - y);
            FillRows(picture, image.mode, y, count, rows.data());
            out->Rows(y, count, rows.data());
        }
    } catch (const std::bad_alloc&) {
        return Status::Failure("not enough memory to open " + path, StatusCode::NoMemory);
    }
    return read;
}

bool OffersPaletteChoice(const Status& failure, bool interactive) {
    // The palette choice is offered only to an interactive run, and only for a NoPalette failure.
    return interactive && failure.code() == StatusCode::NoPalette;
}

Status ExportRefusal(std::uint32_t width, std::uint32_t height) {
    const std::string size =
        "the image is " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // Each side is checked first. The product is then taken in 64 bits, so a large width × height
    // cannot wrap.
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

Result<EditorExport> WriteTilFromEditor(const EditorImage& image, const std::string& path,
                                        const std::optional<TilOriginal>& original) {
    // These checks run before PictureOf, which relies on the pixel buffer having exactly the size
    // of the mode and dimensions.
    if (Status refusal = ExportRefusal(image.width, image.height); !refusal) return refusal;
    if (image.pixels.size() !=
        BytesPerPixel(image.mode) * std::size_t{image.width} * image.height) {
        return Status::Failure("the image's pixels do not fill its size", StatusCode::Refused);
    }
    if (Status indices = IndicesInColormap(image); !indices) return indices;
    try {
        EditorExport done;
        const Picture picture = PictureOf(image);
        std::vector<std::uint8_t> heldBytes;
        TilTemplate tmpl;
        ImportTarget target;
        bool useOriginal = false;
        // An image with an original may take its kind, palette and rows from it.
        // TargetFromOriginal decides through `useOriginal`.
        if (original) {
            if (Status matched = TargetFromOriginal(*original, image, &heldBytes, &tmpl, &target,
                                                    &useOriginal, &done.notes);
                !matched) {
                return matched;
            }
        }
        // Without an original, the mode picks the kind: Indexed gives a paletted picture,
        // IndexedAlpha a sprite with its own palette, and RGB a 16-bit picture.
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
        // Checked only after the kind is known, since only type-1 kinds refuse transparency.
        if (Status refused = TransparencyRefusal(image, target.kind); !refused) return refused;
        const ImportResult imported = ImportPicture(picture, target, ImportSettings{});
        // The import's reasons are reworded for an editor user before being returned.
        if (!imported) return Status::Failure(InEditorWords(imported.reason()), imported.code());
        const std::vector<std::uint8_t>& bytes = imported->bytes;
        NoteChangedCells(path, image, target.kind, imported->filledCells, &done.notes);

        // A sprite whose colours lie in a numbered palette file goes with that file: it is put
        // beside the file made first, so the sprite is never there without its colours.
        const std::string name = PaletteFileName(tmpl.paletteNumber);
        // `tmpl.paletteNumber` matters only when the original's target is used, which the
        // condition below requires.
        const std::string to = InFolder(FolderOf(path), name);
        // Nothing is copied when the output folder's numbered palette file is the original's own,
        // as when exporting into the same folder.
        if (useOriginal && target.kind == TilKind::RowsSplPalette &&
            !SameFile(to, InFolder(FolderOf(original->path), name))) {
            std::vector<std::uint8_t> palette;
            if (Status found = PaletteFileToCarry(*original, tmpl.paletteNumber, &palette);
                !found) {
                return found;
            }
            // Present leaves nothing to do, and Copied adds a note. Different refuses rather than
            // replace another palette file, and Failed reports the copy's errno.
            const PaletteCopyOutcome copied = CopyPaletteFile(palette, to);
            switch (copied.what) {
                case PaletteCopy::Present:
                    break;
                case PaletteCopy::Copied:
                    done.notes.push_back("the sprite takes its colours from " + name +
                                         ", which was put beside it: " + to);
                    break;
                case PaletteCopy::Different:
                    return Status::Failure(
                        "the sprite takes its colours from " + name + ", and " + to +
                            " is another palette file; it is not replaced (export into another "
                            "folder, or move that file away)",
                        StatusCode::Refused);
                case PaletteCopy::Failed:
                    return Status::Failure("the sprite takes its colours from " + name +
                                               ", which cannot be put beside it: " + to + ": " +
                                               std::strerror(copied.error),
                                           StatusCode::CannotCreate);
            }
        }

        // A failure at Create, Write or Commit returns its errno as a SystemFailure, with no file
        // written.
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
        // Written over its own original: the image now carries the file written.
        if (original && original->carried && bytes.size() <= kMaxCarriedOriginalBytes &&
            SameFile(path, original->path)) {
            // The updated original keeps its path and palette file and takes the new bytes and
            // length. This happens only when it was carried, the output fits the cap, and it
            // overwrote the same file.
            TilOriginal now = *original;
            now.bytes = bytes;
            now.length = bytes.size();
            done.original = std::move(now);
        }
        return done;
    } catch (const std::bad_alloc&) {
        // Any allocation failure in the export is reported as NoMemory rather than escaping to
        // GIMP.
        return Status::Failure("not enough memory to export the image", StatusCode::NoMemory);
    }
}
