// Renders the viewer's own icon (icon group 128) as the PNG files of a desktop icon theme:
// OUTDIR/<N>x<N>/apps/NAME.png for every size the theme gets. The 16 px file is the group's
// 16 x 16 image; every larger one is its richest 32 x 32 image scaled by nearest neighbour, so the
// pixels stay sharp at every size.
#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/resources.h"
#include "ui/resource_ids.h"
#include "ui/resources.h"

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

// The image of `icon` that is exactly `size` px square, the one with more colours when two are.
const win::IconImage* ExactImage(const win::IconResource& icon, int size) {
    const win::IconImage* best = nullptr;
    for (const win::IconImage& image : icon.images) {
        if (image.width != size || image.height != size) continue;
        if (image.argb.size() != static_cast<std::size_t>(size) * size) continue;
        if (best == nullptr || image.colours > best->colours) best = &image;
    }
    return best;
}

// `source` scaled to `size` x `size` by nearest neighbour, as 8-bit RGBA rows.
std::vector<unsigned char> ScaleToRgba(const win::IconImage& source, int size) {
    std::vector<unsigned char> rgba(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        const int sy = y * source.height / size;
        for (int x = 0; x < size; ++x) {
            const int sx = x * source.width / size;
            const std::uint32_t argb =
                source.argb[static_cast<std::size_t>(sy) * source.width + sx];
            unsigned char* out = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            out[0] = static_cast<unsigned char>(argb >> 16);
            out[1] = static_cast<unsigned char>(argb >> 8);
            out[2] = static_cast<unsigned char>(argb);
            out[3] = static_cast<unsigned char>(argb >> 24);
        }
    }
    return rgba;
}

bool WriteRgbaPng(const std::string& path, const std::vector<unsigned char>& rgba, int size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y) {
            png_write_row(png, &rgba[static_cast<std::size_t>(y) * size * 4]);
        }
        png_write_end(png, info);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && ok;
}

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTDIR NAME\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string name = argv[2];
    const win::IconResource* icon = ViewerResources().FindIcon(ids::kAppIcon);
    const win::IconImage* small = icon != nullptr ? ExactImage(*icon, 16) : nullptr;
    const win::IconImage* large = icon != nullptr ? ExactImage(*icon, 32) : nullptr;
    if (small == nullptr || large == nullptr) {
        std::fprintf(stderr, "%s: the application icon has no 16 and 32 px images\n", argv[0]);
        return 1;
    }
    if (!MakeFolder(folder)) {
        std::fprintf(stderr, "%s: cannot make %s: %s\n", argv[0], folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    for (int size : kSizes) {
        const std::string sizeFolder =
            folder + "/" + std::to_string(size) + "x" + std::to_string(size);
        const std::string path = sizeFolder + "/apps/" + name + ".png";
        const win::IconImage& source = size < large->width ? *small : *large;
        if (!MakeFolder(sizeFolder) || !MakeFolder(sizeFolder + "/apps") ||
            !WriteRgbaPng(path, ScaleToRgba(source, size), size)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
