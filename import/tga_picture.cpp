// The TGA half of the picture readers: uncompressed and run-length files, true-colour, grey or
// colour-mapped, either origin, read a row at a time and handed on as each row is complete, so
// what a file costs is a row and what the consumer keeps of it. The colours come out as
// stb_image gives them: 15- and 16-bit values widened as (v x 255) / 31 with no alpha bit, grey
// with alpha as grey, grey, grey, alpha, and an 8-bit colour map read as grey.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/picture.h"
#include "import/picture_formats.h"
#include "til/file_io.h"
#include "til/folder_files.h"

namespace {

constexpr std::size_t kHeadBytes = 18;
constexpr char kUnknown[] = "not a readable TGA file: unknown image type";
constexpr char kCut[] = "not a readable TGA file: it ends before its pixels do";

// What the 18 bytes of the header say, and how a stored value becomes a colour.
struct TgaLayout {
    std::uint32_t idLength = 0;
    bool indexed = false;
    bool rle = false;
    bool grey = false;  // image type 3 (or 11)
    std::uint32_t paletteStart = 0, paletteLength = 0, paletteBits = 0;
    std::uint32_t width = 0, height = 0, bits = 0;
    bool bottomUp = false;

    int ValueBytes() const { return indexed ? (bits == 8 ? 1 : 2) : BytesOf(bits); }
    int EntryBytes() const { return BytesOf(paletteBits); }
    static int BytesOf(std::uint32_t bits) {
        return bits == 15 ? 2 : static_cast<int>(bits + 7) / 8;
    }
};

// The layouts taken: a colour map only with image type 1 or 9, its entries of 8, 15, 16, 24 or
// 32 bits and its indices of 8 or 16; otherwise types 2, 3, 10 and 11 with 8, 15, 16, 24 or 32
// bits a pixel. A width or height of 0 is the empty picture.
bool ReadLayout(const std::uint8_t (&head)[kHeadBytes], TgaLayout* layout) {
    const auto u16 = [&](int at) {
        return std::uint32_t{head[at]} | std::uint32_t{head[at + 1]} << 8;
    };
    const std::uint32_t mapType = head[1], type = head[2];
    if (mapType > 1) return false;
    layout->indexed = mapType == 1;
    if (layout->indexed) {
        if (type != 1 && type != 9) return false;
    } else if (type != 2 && type != 3 && type != 10 && type != 11) {
        return false;
    }
    layout->idLength = head[0];
    layout->rle = type >= 8;
    layout->grey = type == 3 || type == 11;
    layout->paletteStart = u16(3);
    layout->paletteLength = u16(5);
    layout->paletteBits = head[7];
    layout->width = u16(12);
    layout->height = u16(14);
    layout->bits = head[16];
    layout->bottomUp = (head[17] & 0x20) == 0;
    const auto depth = [](std::uint32_t b) {
        return b == 8 || b == 15 || b == 16 || b == 24 || b == 32;
    };
    if (layout->indexed && !depth(layout->paletteBits)) return false;
    if (layout->indexed && layout->bits != 8 && layout->bits != 16) return false;
    return depth(layout->bits);
}

// A 15- or 16-bit value as red, green, blue: five bits each, the top bit never alpha.
void Widen16(std::uint32_t v, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(((v >> 10) & 31) * 255 / 31);
    out[1] = static_cast<std::uint8_t>(((v >> 5) & 31) * 255 / 31);
    out[2] = static_cast<std::uint8_t>((v & 31) * 255 / 31);
    out[3] = 255;
}

// A stored colour of `bits` (low byte first) as red, green, blue, alpha.
void ColourOf(const std::uint8_t* in, std::uint32_t bits, bool grey, std::uint8_t* out) {
    switch (bits) {
        case 8:
            out[0] = out[1] = out[2] = in[0];
            out[3] = 255;
            return;
        case 15:
            Widen16(in[0] | in[1] << 8, out);
            return;
        case 16:
            if (grey) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
            } else {
                Widen16(in[0] | in[1] << 8, out);
            }
            return;
        case 24:
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
            return;
        default:
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
            return;
    }
}

// The file's bytes a chunk at a time.
class ByteStream {
  public:
    explicit ByteStream(std::FILE* file) : file_(file) {}
    // The next `count` bytes into `out`; false at the end of the file.
    bool Take(std::uint8_t* out, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (at_ == chunk_.size()) {
                chunk_.resize(64 * 1024);
                chunk_.resize(std::fread(chunk_.data(), 1, chunk_.size(), file_));
                at_ = 0;
                if (chunk_.empty()) return false;
            }
            out[i] = chunk_[at_++];
        }
        return true;
    }

  private:
    std::FILE* file_;
    std::vector<std::uint8_t> chunk_;
    std::size_t at_ = 0;
};

std::string Position(const TgaLayout& layout, std::uint64_t pixel) {
    const std::uint64_t x = pixel % layout.width, stored = pixel / layout.width;
    const std::uint64_t y = layout.bottomUp ? layout.height - 1 - stored : stored;
    // Appended piece by piece: GCC 12's -Wrestrict misfires on "(" + std::to_string(...) in a
    // Release build.
    std::string text = "(";
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ')';
    return text;
}

bool AnnouncedTgaSize(std::FILE* file, PictureSize* size) {
    std::uint8_t head[kHeadBytes] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    TgaLayout layout;
    if (got != sizeof head || !ReadLayout(head, &layout)) return false;
    *size = {layout.width, layout.height};
    return true;
}

Status ReadTgaRows(std::FILE* file, std::uint64_t maxPixels, PictureRows& rows) {
    std::uint8_t head[kHeadBytes] = {};
    if (std::fseek(file, 0, SEEK_SET) != 0 ||
        std::fread(head, 1, sizeof head, file) != sizeof head) {
        return Status::Failure(kUnknown);
    }
    TgaLayout layout;
    if (!ReadLayout(head, &layout)) return Status::Failure(kUnknown);
    const std::uint64_t pixels = std::uint64_t{layout.width} * layout.height;
    // The header alone first: a picture too large is refused before its pixels are asked for.
    if (pixels > maxPixels) {
        return Status::Failure(TooManyPixels(maxPixels) + " (" + std::to_string(layout.width) +
                                   " x " + std::to_string(layout.height) + ")",
                               StatusCode::Refused);
    }
    if (layout.indexed && layout.paletteLength == 0) {
        return Status::Failure("not a readable TGA file: bad palette");
    }
    const int valueBytes = layout.ValueBytes();
    std::uint64_t dataStart = kHeadBytes + layout.idLength;
    if (layout.indexed) {
        dataStart +=
            layout.paletteStart + std::uint64_t{layout.paletteLength} * layout.EntryBytes();
    }
    const std::int64_t length = FileLength(file);
    const std::uint64_t size = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    // An uncompressed file that cannot hold its pixels is refused from its length.
    if (dataStart > size || (!layout.rle && dataStart + pixels * valueBytes > size)) {
        return Status::Failure(kCut);
    }
    Picture picture;
    picture.width = layout.width;
    picture.height = layout.height;
    picture.bottomUpFile = layout.bottomUp;
    if (Status begun = rows.Begin(picture); !begun) return begun;
    if (pixels == 0) return Status::Ok();

    // The colour map as red, green, blue, alpha.
    std::vector<std::uint8_t> palette;
    if (layout.indexed) {
        if (std::fseek(file, static_cast<long>(kHeadBytes + layout.idLength + layout.paletteStart),
                       SEEK_SET) != 0) {
            return Status::Failure(kCut);
        }
        palette.resize(4 * std::size_t{layout.paletteLength});
        ByteStream entries(file);
        std::uint8_t entry[4] = {};
        for (std::uint32_t i = 0; i < layout.paletteLength; ++i) {
            if (!entries.Take(entry, static_cast<std::size_t>(layout.EntryBytes()))) {
                return Status::Failure(kCut);
            }
            ColourOf(entry, layout.paletteBits, false, &palette[4 * std::size_t{i}]);
        }
    }
    if (std::fseek(file, static_cast<long>(dataStart), SEEK_SET) != 0) return Status::Failure(kCut);
    ByteStream data(file);
    std::vector<std::uint8_t> row(4 * std::size_t{layout.width});
    std::uint8_t value[4] = {};
    std::uint8_t colour[4] = {};
    std::uint64_t runLeft = 0;
    bool repeating = false;
    for (std::uint64_t pixel = 0; pixel < pixels; ++pixel) {
        bool fresh = true;
        if (layout.rle) {
            if (runLeft == 0) {
                std::uint8_t packet = 0;
                if (!data.Take(&packet, 1)) return Status::Failure(kCut);
                runLeft = 1 + (packet & 127);
                repeating = (packet & 128) != 0;
                if (pixel + runLeft > pixels) {
                    return Status::Failure(
                        "not a readable TGA file: a run-length packet at pixel " +
                        Position(layout, pixel) + " runs past the picture's last pixel");
                }
            } else if (repeating) {
                fresh = false;
            }
            --runLeft;
        }
        if (fresh) {
            if (!data.Take(value, static_cast<std::size_t>(valueBytes)))
                return Status::Failure(kCut);
            if (layout.indexed) {
                const std::uint32_t index = valueBytes == 1 ? value[0] : (value[0] | value[1] << 8);
                if (index >= layout.paletteLength) {
                    return Status::Failure("pixel " + Position(layout, pixel) +
                                           " uses palette entry " + std::to_string(index) +
                                           " of a palette of " +
                                           std::to_string(layout.paletteLength));
                }
                std::memcpy(colour, &palette[4 * std::size_t{index}], 4);
            } else {
                ColourOf(value, layout.bits, layout.grey, colour);
            }
        }
        const std::uint64_t x = pixel % layout.width;
        std::memcpy(&row[4 * x], colour, 4);
        if (x + 1 == layout.width) {
            const std::uint64_t stored = pixel / layout.width;
            const auto y =
                static_cast<std::uint32_t>(layout.bottomUp ? layout.height - 1 - stored : stored);
            if (Status taken = rows.Row(y, row.data()); !taken) return taken;
        }
    }
    return Status::Ok();
}

bool IsTga(const std::uint8_t*, std::size_t, const std::string& path) {
    return EndsWithFolded(path, ".tga");
}

}  // namespace

const PictureFormat kTgaFormat = {"TGA", IsTga, AnnouncedTgaSize, ReadTgaRows};

PictureRead ReadTgaPicture(std::FILE* file, std::uint64_t maxPixels) {
    return CollectPicture(kTgaFormat, file, maxPixels);
}
