#include "import/picture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "til/file_io.h"
#include "til/folder_files.h"

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

std::string TooManyPixels(std::uint64_t maxPixels) {
    const std::string cap =
        maxPixels == kMaxImportPixels ? std::string("2^28") : std::to_string(maxPixels);
    return "the picture has more than " + cap + " pixels";
}

// Defined beside the readers: the size a header announces; false when it is not that format.
bool AnnouncedPngSize(std::FILE* file, PictureSize* size);
bool AnnouncedTgaSize(std::FILE* file, PictureSize* size);

std::optional<PictureSize> AnnouncedSize(const std::string& path) {
    std::FILE* file = nullptr;
    if (!OpenRegularFile(path.c_str(), &file)) return std::nullopt;
    PictureSize size;
    const bool known = AnnouncedPngSize(file, &size) ||
                       (EndsWithFolded(path, ".tga") && AnnouncedTgaSize(file, &size));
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

PictureRead ReadPictureFile(const std::string& path) {
    // Only regular files, and opening never waits: a folder has no picture, and a pipe could
    // keep the run waiting forever.
    std::FILE* file = nullptr;
    if (Status opened = OpenRegularFile(path.c_str(), &file); !opened) {
        // A regular file that exists but cannot be opened says so.
        struct stat info {};
        const bool regular = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        return Status::Failure((regular ? "cannot open: " : "") + opened.reason());
    }
    std::uint8_t head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    PictureRead result =
        got == sizeof head && std::memcmp(head, kPngSignature, sizeof head) == 0
            ? ReadPngPicture(file)
        : EndsWithFolded(path, ".tga")
            ? ReadTgaPicture(file)
            : PictureRead(
                  Status::Failure("neither a PNG file nor a TGA file (.tga)", StatusCode::Refused));
    std::fclose(file);
    return result;
}
