#include "import/picture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "import/picture_formats.h"
#include "til/file_io.h"
#include "til/folder_files.h"

namespace {

// The formats in the order they are tried: a signature before a name.
const PictureFormat* const kFormats[] = {&kPngFormat, &kTgaFormat};

// The format of an open file, from its first bytes and its name; none when no entry takes it.
const PictureFormat* FormatOf(std::FILE* file, const std::string& path) {
    std::uint8_t head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    for (const PictureFormat* format : kFormats) {
        if (format->sniff(head, got, path)) return format;
    }
    return nullptr;
}

// Keeps the rows whole, in the order they come, turned the right way up at the end; grows as they
// come, so a file that ends early costs what it held, never the size its header announced.
class Collector : public PictureRows {
  public:
    explicit Collector(Picture& picture) : picture_(picture) {}

    Status Begin(const Picture& head) override {
        picture_ = head;
        rowBytes_ = (head.indexed ? 1 : 4) * std::size_t{head.width};
        return Status::Ok();
    }

    Status Row(std::uint32_t y, const std::uint8_t* pixels) override {
        if (y != (picture_.bottomUpFile ? picture_.height - 1 - stored_ : stored_)) {
            return Status::Failure("rows out of order");
        }
        std::vector<std::uint8_t>& into = Pixels();
        const std::size_t need = rowBytes_ * (stored_ + 1);
        if (into.capacity() < need) {
            const std::size_t whole = rowBytes_ * picture_.height;
            into.reserve(std::max(need, std::min(2 * into.capacity(), whole)));
        }
        into.insert(into.end(), pixels, pixels + rowBytes_);
        ++stored_;
        return Status::Ok();
    }

    // Rows stored bottom-up were kept in the file's order: the last kept is the top row.
    void TurnUpright() {
        if (!picture_.bottomUpFile || rowBytes_ == 0) return;
        std::vector<std::uint8_t>& pixels = Pixels();
        for (std::size_t top = 0, bottom = stored_; top + 1 < bottom; ++top, --bottom) {
            std::swap_ranges(
                pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes_ * top),
                pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes_ * (top + 1)),
                pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes_ * (bottom - 1)));
        }
    }

  private:
    std::vector<std::uint8_t>& Pixels() {
        return picture_.indexed ? picture_.indices : picture_.rgba;
    }

    Picture& picture_;
    std::size_t rowBytes_ = 0;
    std::size_t stored_ = 0;
};

}  // namespace

PictureRead CollectPicture(const PictureFormat& format, std::FILE* file, std::uint64_t maxPixels) {
    Picture picture;
    Collector collector(picture);
    try {
        if (Status read = format.read(file, maxPixels, collector); !read) return read;
    } catch (const std::bad_alloc&) {
        return Status::Failure("out of memory", StatusCode::NoMemory);
    }
    collector.TurnUpright();
    return picture;
}

std::optional<PictureSize> AnnouncedSize(const std::string& path) {
    std::FILE* file = nullptr;
    if (!OpenRegularFile(path.c_str(), &file)) return std::nullopt;
    PictureSize size;
    const PictureFormat* format = FormatOf(file, path);
    const bool known = format != nullptr && format->announced(file, &size);
    std::fclose(file);
    if (!known) return std::nullopt;
    return size;
}

std::uint64_t AnnouncedPixels(const std::string& path) {
    const std::optional<PictureSize> size = AnnouncedSize(path);
    if (!size) return 0;
    return std::min(std::uint64_t{size->width} * size->height, kMaxImportPixels);
}

bool HasPictureExtension(const std::string& name) {
    return EndsWithFolded(name, ".png") || EndsWithFolded(name, ".tga");
}

namespace {

// Opens `path` for reading (only regular files, and opening never waits: a folder has no picture,
// and a pipe could keep the run waiting forever) and hands it to `read` with its format.
template <typename Read>
auto WithPictureFile(const std::string& path, Read read) -> decltype(read(nullptr, *kFormats[0])) {
    std::FILE* file = nullptr;
    if (Status opened = OpenRegularFile(path.c_str(), &file); !opened) {
        // A regular file that exists but cannot be opened says so.
        struct stat info {};
        const bool regular = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        return Status::Failure((regular ? "cannot open: " : "") + opened.reason());
    }
    const PictureFormat* format = FormatOf(file, path);
    if (format == nullptr) {
        std::fclose(file);
        return Status::Failure("neither a PNG file nor a TGA file (.tga)", StatusCode::Refused);
    }
    auto result = read(file, *format);
    std::fclose(file);
    return result;
}

}  // namespace

PictureRead ReadPictureFile(const std::string& path) {
    return WithPictureFile(path, [](std::FILE* file, const PictureFormat& format) {
        return CollectPicture(format, file, kMaxImportPixels);
    });
}

Status ReadPictureRows(const std::string& path, PictureRows& rows, std::uint64_t maxPixels) {
    return WithPictureFile(path, [&](std::FILE* file, const PictureFormat& format) {
        return format.read(file, maxPixels, rows);
    });
}
