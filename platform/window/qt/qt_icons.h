// The application's icon resources as Qt pictures.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "platform/window/resources.h"

namespace win {

// The image of an icon group that a window shows: the one of the given size with the most
// colours; without one of that size, the largest with the most colours. nullptr for no images.
const IconImage* PickIconImage(const IconResource& icon, int size);

QPixmap IconPixmap(const IconImage& image);

// All images of an icon group of `resources` (null icon when there is no such icon).
QIcon IconFromResource(const Resources& resources, int id);

}  // namespace win
