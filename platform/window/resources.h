// The application's own resources (dialog templates, menus, strings, icons), held as data. The
// application gives its table to the window platform at construction (ui/resources.h makes the
// viewer's); the window classes and the platforms look them up there by id, so nothing in this
// layer needs the application to link.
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

struct StringResource {
    int id = 0;
    std::string text;
};

struct Resources {
    std::vector<DialogTemplate> dialogs;
    std::vector<MenuTemplate> menus;
    std::vector<StringResource> strings;
    std::vector<IconResource> icons;

    // Each returns nullptr (or false) when the table has no such resource.
    const DialogTemplate* FindDialogTemplate(int id) const;
    const MenuTemplate* FindMenuTemplate(int id) const;
    bool FindString(int id, std::string* text) const;
    const IconResource* FindIcon(int id) const;
};

}  // namespace win
