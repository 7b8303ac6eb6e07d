// The application's own resources (dialog templates, menus, strings, icons). The window platforms
// look them up by id; the viewer defines them in ui/resources.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/templates.h"

namespace win {

struct IconImage {
    int width = 0;
    int height = 0;
    int colours = 16;                 // colour depth the image was drawn for: 16 or 256
    std::vector<std::uint32_t> argb;  // width x height pixels, 0xAARRGGBB, rows from the top
};

struct IconResource {
    int id = 0;
    std::vector<IconImage> images;
};

// Each returns nullptr (or false) when the application has no such resource.
const DialogTemplate* FindDialogTemplate(int id);
const MenuTemplate* FindMenuTemplate(int id);
bool FindString(int id, std::string* text);
const IconResource* FindIcon(int id);

}  // namespace win
