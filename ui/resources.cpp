// The viewer's resources: the two dialog templates, the menu bar, the window-menu string and the
// two icon groups (drawn here, pixel by pixel).
#include "ui/resources.h"

#include <cmath>

#include "ui/about_dialog.h"
#include "ui/resource_ids.h"

namespace win {

namespace {

ControlTemplate ReadOnlyEdit(int id, int x, int y, int w, int h, bool autoHScroll) {
    ControlTemplate c;
    c.kind = ControlKind::Edit;
    c.id = id;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.readOnly = true;
    c.tabStop = true;
    c.border = true;
    c.autoHScroll = autoHScroll;
    return c;
}

ControlTemplate Control(ControlKind kind, int id, const char* text, int x, int y, int w, int h,
                        bool tabStop = false, bool group = false) {
    ControlTemplate c;
    c.kind = kind;
    c.id = id;
    c.text = text;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.tabStop = tabStop;
    c.group = group;
    return c;
}

ControlTemplate Icon(int iconId, int x, int y) {
    ControlTemplate c = Control(ControlKind::Icon, kNoControlId, "", x, y, 20, 20);
    c.iconId = iconId;
    return c;
}

DialogTemplate MakeViewerTemplate() {
    DialogTemplate d;
    d.id = ids::kViewerDialog;
    d.caption = "Quorvex til viewer v 1.0 beta";
    d.width = 415;
    d.height = 330;
    d.fontName = "MS Sans Serif";
    d.fontPointSize = 8;
    d.visible = true;
    d.minimizeBox = true;
    d.systemMenu = true;
    d.appWindow = true;
    d.menuId = ids::kMainMenu;
    ControlTemplate progress =
        Control(ControlKind::Progress, ids::kProgressBar, "Progress1", 6, 302, 180, 6);
    progress.border = true;
    d.controls = {
        ReadOnlyEdit(ids::kFileNameEdit, 6, 310, 90, 13, false),
        progress,
        Control(ControlKind::GroupBox, kNoControlId, "", 6, 297, 184, 26),
        Control(ControlKind::GroupBox, kNoControlId, "", 189, 297, 219, 26),
        ReadOnlyEdit(ids::kImgXEdit, 191, 310, 39, 13, true),
        ReadOnlyEdit(ids::kImgYEdit, 233, 310, 39, 13, true),
        ReadOnlyEdit(ids::kTypeEdit, 276, 310, 39, 13, true),
        ReadOnlyEdit(ids::kPaletteNameEdit, 97, 310, 90, 13, false),
        Control(ControlKind::PushButton, ids::kAlignLeftButton, "<", 321, 307, 15, 14, true),
        Control(ControlKind::PushButton, ids::kAlignOffsetButton, "x", 339, 307, 15, 14, true),
        Control(ControlKind::PushButton, ids::kAlignRightButton, ">", 357, 307, 15, 14, true),
    };
    return d;
}

DialogTemplate MakeAboutTemplate() {
    DialogTemplate d;
    d.id = ids::kAboutDialog;
    d.caption = "About Quorvex";
    d.width = 194;
    d.height = 214;
    d.fontName = "MS Sans Serif";
    d.fontPointSize = 8;
    d.visible = false;
    d.minimizeBox = false;
    d.systemMenu = true;
    d.controls = {
        Icon(ids::kAppIcon, 7, 7),
        Control(ControlKind::Text, kNoControlId, kAboutTitleText, 41, 13, 119, 19, false, true),
        Control(ControlKind::Text, kNoControlId, kAboutContactText, 41, 105, 119, 72, false, true),
        Control(ControlKind::DefPushButton, IDOK, "OK", 68, 187, 50, 14, true, true),
        Control(ControlKind::Text, kNoControlId, kAboutDescriptionText, 43, 34, 119, 72, false,
                true),
        Icon(ids::kAppIcon, 166, 7),
        Icon(ids::kAboutIcon, 7, 187),
        Icon(ids::kAboutIcon, 166, 187),
    };
    return d;
}

MenuTemplate MakeMainMenu() {
    MenuTemplate m;
    m.id = ids::kMainMenu;
    m.popups = {
        {"file", {{"Open...", ids::kFileOpen}, {"Save...", ids::kFileSave}, {"Exit", IDCANCEL}}},
        {"Info", {{"Info...", ids::kInfo}}},
        {"pall", {{"Set pall...", ids::kSetPall}}},
        {"About", {{"About", ids::kAbout}}},
    };
    return m;
}

// Reduces a colour to the 16-colour or 256-colour set an icon image was drawn for.
std::uint32_t Quantize(std::uint32_t rgb, int colours) {
    int levels = colours == 16 ? 2 : 6;
    auto q = [&](int shift) {
        int v = static_cast<int>((rgb >> shift) & 0xFF);
        int step = (v * (levels - 1) + 127) / 255;
        return static_cast<std::uint32_t>(step * 255 / (levels - 1)) << shift;
    };
    return 0xFF000000u | q(16) | q(8) | q(0);
}

// Icon 128: a tile with a diagonal gradient and a light "T" over it.
IconImage DrawAppIcon(int size, int colours) {
    IconImage image{size, size, colours, {}};
    image.argb.resize(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            int unit = size / 8;
            bool bar = y >= 2 * unit && y < 3 * unit && x >= 2 * unit && x < size - 2 * unit;
            bool stem = x >= size / 2 - unit / 2 - 1 && x < size / 2 + unit / 2 + 1 &&
                        y >= 2 * unit && y < size - 2 * unit;
            std::uint32_t rgb;
            if (border) {
                rgb = 0x202020;
            } else if (bar || stem) {
                rgb = 0xFFFFC0;
            } else {
                int t = (x + y) * 255 / (2 * size);
                rgb = (static_cast<std::uint32_t>(t) << 16) | 0x4000u |
                      static_cast<std::uint32_t>(255 - t);
            }
            image.argb[static_cast<std::size_t>(y) * size + x] = Quantize(rgb, colours);
        }
    }
    return image;
}

// Icon 130: a round gem on a transparent ground.
IconImage DrawAboutIcon(int size, int colours) {
    IconImage image{size, size, colours, {}};
    image.argb.resize(static_cast<std::size_t>(size) * size);
    double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x - c, y - c) / c;
            std::uint32_t argb = 0;  // transparent
            if (d <= 1.0) {
                int g = static_cast<int>(255 * (1.0 - d * 0.7));
                argb = Quantize((static_cast<std::uint32_t>(g / 3) << 16) |
                                    (static_cast<std::uint32_t>(g) << 8) | 0x30u,
                                colours);
            }
            image.argb[static_cast<std::size_t>(y) * size + x] = argb;
        }
    }
    return image;
}

}  // namespace

}  // namespace win

const win::Resources& ViewerResources() {
    using namespace win;
    static const Resources table{
        {MakeViewerTemplate(), MakeAboutTemplate()},
        {MakeMainMenu()},
        {{ids::kAboutMenuString, "&About Quorvex..."}},
        {{ids::kAppIcon, {DrawAppIcon(32, 16), DrawAppIcon(16, 16), DrawAppIcon(32, 256)}},
         {ids::kAboutIcon, {DrawAboutIcon(32, 16), DrawAboutIcon(32, 256)}}},
    };
    return table;
}
