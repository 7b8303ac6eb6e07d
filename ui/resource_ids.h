// Resource and control ids of the viewer.
#pragma once

namespace ids {

constexpr int kAboutDialog = 100;      // template "About Quorvex"
constexpr int kAboutMenuString = 101;  // "&About Quorvex..."
constexpr int kViewerDialog = 102;     // template "Quorvex til viewer v 1.0 beta"
constexpr int kAppIcon = 128;
constexpr int kMainMenu = 129;
constexpr int kAboutIcon = 130;

// Controls of the main window.
constexpr int kFileNameEdit = 1000;
constexpr int kProgressBar = 1001;
constexpr int kImgXEdit = 1002;
constexpr int kImgYEdit = 1003;
constexpr int kTypeEdit = 1004;
constexpr int kPaletteNameEdit = 1005;
constexpr int kAlignLeftButton = 1006;
constexpr int kAlignOffsetButton = 1007;
constexpr int kAlignRightButton = 1008;

// Commands.
constexpr int kFileOpen = 57601;
constexpr int kFileSave = 57603;
constexpr int kInfo = 32774;
constexpr int kAbout = 32775;
constexpr int kSetPall = 32776;
constexpr int kSysAbout = 0x0010;  // window-menu item added by the main window

}  // namespace ids
