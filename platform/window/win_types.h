// Basic types and message numbers of the window layer. The viewer's logic speaks in window
// messages (a command id, a timer id, a key) so that the real Qt window and the scripted test
// platform deliver exactly the same events to it.
#pragma once

#include <cstdint>

namespace win {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using BOOL = int;  // 0 is false, any other value true
using COLORREF = std::uint32_t;

// A window handle: 0 is no window. Handles are small numbers given out by the window platform.
using HWND = int;
// An icon handle: 0 is no icon; otherwise the id of the icon resource it was loaded from.
using HICON = int;

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct POINT {
    int x = 0;
    int y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_ICONERASEBKGND = 0x0027;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
// A key pressed anywhere in a window (wParam: a VK_* code). The window returns non-zero when it
// took the key; otherwise the key goes on to the control that has the focus.
constexpr UINT WM_KEYDOWN = 0x0100;
// A character typed anywhere in a window (wParam: the character); returns as WM_KEYDOWN does.
constexpr UINT WM_CHAR = 0x0102;
// The pointer moved over the client area (lParam: MakeLParam(x, y), client coordinates).
constexpr UINT WM_MOUSEMOVE = 0x0200;
// The pointer left the client area.
constexpr UINT WM_MOUSELEAVE = 0x02A3;
// Files were dropped on a window (lParam: a const DroppedFiles*, valid during the call).
constexpr UINT WM_DROPFILES = 0x0233;
// Messages a window defines for itself start here.
constexpr UINT WM_APP = 0x8000;

// Progress control messages.
constexpr UINT PBM_SETPOS = 1026;
constexpr UINT PBM_SETRANGE32 = 1030;

// Command ids the platform itself gives meaning to.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Window-menu commands of the platform.
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// Key codes of WM_KEYDOWN.
constexpr WPARAM VK_PRIOR = 0x21;  // Page Up
constexpr WPARAM VK_NEXT = 0x22;   // Page Down
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;

// Message box styles.
constexpr UINT MB_OK = 0x0000;

// Icon sizes for WM_SETICON.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;

// File dialog flags.
constexpr std::uint32_t OFN_HIDEREADONLY = 0x0004;
constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;

// Window-menu item flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

// System metrics.
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

constexpr WPARAM MakeWParam(unsigned low, unsigned high) {
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
constexpr LPARAM MakeLParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<unsigned>(x) & 0xFFFFu) |
                               ((static_cast<unsigned>(y) & 0xFFFFu) << 16));
}
// The signed client coordinates of a pointer message.
constexpr int PointX(LPARAM l) {
    return static_cast<std::int16_t>(static_cast<unsigned>(l) & 0xFFFFu);
}
constexpr int PointY(LPARAM l) {
    return static_cast<std::int16_t>((static_cast<unsigned>(l) >> 16) & 0xFFFFu);
}
constexpr unsigned LoWord(WPARAM w) { return static_cast<unsigned>(w & 0xFFFFu); }
constexpr unsigned HiWord(WPARAM w) { return static_cast<unsigned>((w >> 16) & 0xFFFFu); }

}  // namespace win
