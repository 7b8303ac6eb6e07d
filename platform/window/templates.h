// Dialog and menu templates held as data. The window platforms build real windows from them;
// positions and sizes are in dialog units, turned into pixels by MapDialogUnits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/win_types.h"

namespace win {

enum class ControlKind {
    Edit,
    Progress,
    GroupBox,
    PushButton,
    DefPushButton,
    Text,  // left-aligned static text; "\n" is a line break and the text wraps at its width
    Icon,  // static icon; `iconId` names the icon resource
};

constexpr int kNoControlId = -1;

struct ControlTemplate {
    ControlKind kind = ControlKind::Text;
    int id = kNoControlId;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
    bool readOnly = false;
    bool tabStop = false;
    bool border = false;
    bool autoHScroll = false;
    bool group = false;
    int iconId = 0;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int x = 0, y = 0, width = 0, height = 0;  // dialog units
    std::string fontName;
    int fontPointSize = 8;
    bool visible = false;      // shown as soon as it is created (WS_VISIBLE)
    bool minimizeBox = false;  // WS_MINIMIZEBOX
    bool systemMenu = true;    // WS_SYSMENU: close box and window menu
    bool appWindow = false;    // WS_EX_APPWINDOW
    int menuId = 0;            // 0: no menu bar
    std::vector<ControlTemplate> controls;
};

struct MenuItemTemplate {
    std::string text;
    int commandId = 0;
};

struct MenuPopupTemplate {
    std::string text;
    std::vector<MenuItemTemplate> items;
};

struct MenuTemplate {
    int id = 0;
    std::vector<MenuPopupTemplate> popups;
};

// Pixel size of one dialog unit's base: the dialog font's average character width and height.
struct DialogBaseUnits {
    int x = 6;
    int y = 14;
};

// Dialog units to pixels: a horizontal unit is a quarter of the average character width, a
// vertical unit an eighth of the character height.
inline RECT MapDialogUnits(const DialogBaseUnits& base, int x, int y, int width, int height) {
    auto mapX = [&](int v) { return (v * base.x + 2) / 4; };
    auto mapY = [&](int v) { return (v * base.y + 4) / 8; };
    RECT r;
    r.left = mapX(x);
    r.top = mapY(y);
    r.right = mapX(x + width);
    r.bottom = mapY(y + height);
    return r;
}

}  // namespace win
