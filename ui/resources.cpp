// The viewer's resources: the two dialog templates, the menu bar, the window-menu string and the
// two icon groups (drawn here, pixel by pixel).
#include "ui/resources.h"

#include <cmath>

#include "ui/about_dialog.h"
#include "ui/resource_ids.h"

namespace win {

namespace {

// The templates as data, control by control in the order of the windows' child list (which is the
// Tab order). Positions and sizes are in dialog units.
using K = ControlKind;

// The main window's template is visible, with a minimize box, a window menu and the main menu bar.
// Along the bottom, two group boxes frame a strip of read-only edits and the progress bar. The X,
// Y and type edits scroll sideways and the two name edits do not. The three small buttons take the
// alignment commands.
DialogTemplate MakeViewerTemplate() {
    return DialogTemplate{
        .id = ids::kViewerDialog,
        .caption = "Quorvex til viewer v 1.0 beta",
        .width = 415,
        .height = 330,
        .fontName = "MS Sans Serif",
        .fontPointSize = 8,
        .visible = true,
        .minimizeBox = true,
        .systemMenu = true,
        .appWindow = true,
        .menuId = ids::kMainMenu,
        .controls =
            {
                // kind, id, text, x, y, width, height, read-only, tab stop, border,
                // scrolls sideways, group
                {K::Edit, ids::kFileNameEdit, "", 6, 310, 90, 13, true, true, true, false},
                {K::Progress, ids::kProgressBar, "Progress1", 6, 302, 180, 6, false, false, true},
                {K::GroupBox, kNoControlId, "", 6, 297, 184, 26},
                {K::GroupBox, kNoControlId, "", 189, 297, 219, 26},
                {K::Edit, ids::kImgXEdit, "", 191, 310, 39, 13, true, true, true, true},
                {K::Edit, ids::kImgYEdit, "", 233, 310, 39, 13, true, true, true, true},
                {K::Edit, ids::kTypeEdit, "", 276, 310, 39, 13, true, true, true, true},
                {K::Edit, ids::kPaletteNameEdit, "", 97, 310, 90, 13, true, true, true, false},
                {K::PushButton, ids::kAlignLeftButton, "<", 321, 307, 15, 14, false, true},
                {K::PushButton, ids::kAlignOffsetButton, "x", 339, 307, 15, 14, false, true},
                {K::PushButton, ids::kAlignRightButton, ">", 357, 307, 15, 14, false, true},
            },
    };
}

// The About template starts hidden and has no minimize box. The app icon sits in both top corners
// and the About icon in both bottom corners. The description is listed after OK, so it follows OK
// in the Tab order although it lies above it. Every text control and OK has the group flag set.
DialogTemplate MakeAboutTemplate() {
    return DialogTemplate{
        .id = ids::kAboutDialog,
        .caption = "About Quorvex",
        .width = 194,
        .height = 214,
        .fontName = "MS Sans Serif",
        .fontPointSize = 8,
        .visible = false,
        .minimizeBox = false,
        .systemMenu = true,
        .controls =
            {
                // kind, id, text, x, y, width, height, read-only, tab stop, border,
                // scrolls sideways, group, icon
                {K::Icon, kNoControlId, "", 7, 7, 20, 20, false, false, false, false, false,
                 ids::kAppIcon},
                {K::Text, kNoControlId, kAboutTitleText, 41, 13, 119, 19, false, false, false,
                 false, true},
                {K::Text, kNoControlId, kAboutContactText, 41, 105, 119, 72, false, false, false,
                 false, true},
                {K::DefPushButton, IDOK, "OK", 68, 187, 50, 14, false, true, false, false, true},
                {K::Text, kNoControlId, kAboutDescriptionText, 43, 34, 119, 72, false, false, false,
                 false, true},
                {K::Icon, kNoControlId, "", 166, 7, 20, 20, false, false, false, false, false,
                 ids::kAppIcon},
                {K::Icon, kNoControlId, "", 7, 187, 20, 20, false, false, false, false, false,
                 ids::kAboutIcon},
                {K::Icon, kNoControlId, "", 166, 187, 20, 20, false, false, false, false, false,
                 ids::kAboutIcon},
            },
    };
}

// Exit sends IDCANCEL. The main window's command switch does not name that id, so it falls through
// to the dialog's own handling.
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
    // Each channel is rounded to the nearest of evenly spaced levels. A 16-colour image gets 2
    // levels (0 or 255), and any other count gets 6 (0, 51, 102, 153, 204, 255). For example, with
    // 6 levels, 128 gives step (640+127)/255 = 3, and 3*255/5 = 153.
    int levels = colours == 16 ? 2 : 6;
    auto q = [&](int shift) {
        int v = static_cast<int>((rgb >> shift) & 0xFF);
        int step = (v * (levels - 1) + 127) / 255;
        return static_cast<std::uint32_t>(step * 255 / (levels - 1)) << shift;
    };
    // Alpha is always forced to opaque, so only pixels that skip this call can be transparent.
    return 0xFF000000u | q(16) | q(8) | q(0);
}

// Icon 128: a tile with a diagonal gradient and a light "T" over it.
IconImage DrawAppIcon(int size, int colours) {
    IconImage image{size, size, colours, {}};
    image.argb.resize(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The one-pixel dark frame is tested first, so it wins over the letter wherever they
            // meet.
            bool border = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            // The letter scales with the icon: unit is 4 at size 32 and 2 at size 16.
            int unit = size / 8;
            // At size 32 the crossbar covers rows 8 to 11 and columns 8 to 23; at size 16 it
            // covers rows 4 to 5 and columns 4 to 11.
            bool bar = y >= 2 * unit && y < 3 * unit && x >= 2 * unit && x < size - 2 * unit;
            // At size 32 the stem is columns 13 to 18 over rows 8 to 23; at size 16 it is columns
            // 6 to 9 over rows 4 to 11.
            bool stem = x >= size / 2 - unit / 2 - 1 && x < size / 2 + unit / 2 + 1 &&
                        y >= 2 * unit && y < size - 2 * unit;
            std::uint32_t rgb;
            if (border) {
                rgb = 0x202020;
            } else if (bar || stem) {
                rgb = 0xFFFFC0;
            } else {
                // t grows from the top-left corner to the bottom-right one, with red rising and
                // blue falling as it does. At size 32 the largest sum, 62, gives t = 62*255/64 =
                // 247.
                int t = (x + y) * 255 / (2 * size);
                rgb = (static_cast<std::uint32_t>(t) << 16) | 0x4000u |
                      static_cast<std::uint32_t>(255 - t);
            }
            // Pixels are stored row by row, y*size + x.
            image.argb[static_cast<std::size_t>(y) * size + x] = Quantize(rgb, colours);
        }
    }
    return image;
}

// Icon 130: a round gem on a transparent ground.
IconImage DrawAboutIcon(int size, int colours) {
    IconImage image{size, size, colours, {}};
    image.argb.resize(static_cast<std::size_t>(size) * size);
    // The centre lies between pixels for an even size: 15.5 at size 32.
    double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // d is the distance from the centre scaled so that the rim of the disc is 1.0.
            double d = std::hypot(x - c, y - c) / c;
            // Pixels outside the disc stay 0 and skip Quantize, which would make them opaque.
            std::uint32_t argb = 0;  // transparent
            if (d <= 1.0) {
                // Brightness falls from near 255 at the centre to 255*0.3 = 76 at the rim. Red is
                // a third of it, green is all of it, and blue is fixed.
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

// The table is built on the first call as a function-local static, and every later call returns
// the same object. The app icon group holds three images (32 and 16 pixels at 16 colours, and 32
// pixels at 256). The About icon group holds two (32 pixels at 16 and at 256 colours).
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
