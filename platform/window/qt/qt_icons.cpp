/*
 * Turns the application's icon resources into Qt pictures. PickIconImage chooses one image of a
 * group for a wanted size, IconPixmap copies an image's ARGB values into a pixmap, and
 * IconFromResource builds a QIcon that holds one pixmap for each distinct image size. Both
 * choosers skip images whose pixel count is not width times height, so IconPixmap can index argb
 * without reading past its end.
 */
#include "platform/window/qt/qt_icons.h"

#include <QImage>
#include <map>
#include <utility>

namespace win {

const IconImage* PickIconImage(const IconResource& icon, int size) {
    const IconImage* best = nullptr;
    auto better = [&](const IconImage& candidate) {
        if (best == nullptr) return true;
        bool candidateFits = candidate.width == size && candidate.height == size;
        bool bestFits = best->width == size && best->height == size;
        // A size match comes first, then the larger area, then more colours. For size 32, a 32x32
        // image with 16 colours beats a 48x48 image with 256. On a full tie `better` returns
        // false, so the earlier image stays.
        if (candidateFits != bestFits) return candidateFits;
        if (candidate.width * candidate.height != best->width * best->height) {
            return candidate.width * candidate.height > best->width * best->height;
        }
        return candidate.colours > best->colours;
    };
    for (const IconImage& image : icon.images) {
        if (image.width <= 0 || image.height <= 0 ||
            image.argb.size() != static_cast<std::size_t>(image.width) * image.height) {
            continue;
        }
        if (better(image)) best = &image;
    }
    return best;
}

QPixmap IconPixmap(const IconImage& image) {
    // Format_ARGB32 keeps each pixel as one 0xAARRGGBB value, so the resource values go in
    // unchanged, row by row.
    QImage picture(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            row[x] = image.argb[static_cast<std::size_t>(y) * image.width + x];
        }
    }
    return QPixmap::fromImage(picture);
}

QIcon IconFromResource(const Resources& resources, int id) {
    const IconResource* resource = resources.FindIcon(id);
    if (resource == nullptr) return {};
    // One image a size: the one with the most colours.
    std::map<std::pair<int, int>, const IconImage*> bySize;
    for (const IconImage& image : resource->images) {
        if (image.width <= 0 || image.height <= 0 ||
            image.argb.size() != static_cast<std::size_t>(image.width) * image.height) {
            continue;
        }
        // The reference into the map lets one lookup both read and set the choice for this size; a
        // size seen for the first time starts as nullptr.
        const IconImage*& chosen = bySize[{image.width, image.height}];
        if (chosen == nullptr || image.colours > chosen->colours) chosen = &image;
    }
    QIcon icon;
    for (const auto& [size, image] : bySize) icon.addPixmap(IconPixmap(*image));
    return icon;
}

}  // namespace win
