// The main window: a modal dialog on template 102 that carries the menu bar, the picture view, the
// strip of read-only fields, the progress bar and the three alignment buttons. Its commands are
// defined beside the subsystem they belong to (til/, display/, export/, ui/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "platform/window/cwnd.h"
#include "til/til_image.h"

class CViewerDialog : public win::CDialog {
public:
    explicit CViewerDialog(win::CWnd* parent = nullptr);
    ~CViewerDialog() override;

    // Bound to the controls by the data exchange.
    win::CProgressCtrl progressBar;
    std::int32_t shownType = 0;
    std::int32_t shownImgX = 0;
    std::int32_t shownImgY = 0;
    std::string shownFileName;
    std::string shownPaletteName;
    win::HICON appIcon = 0;

    // The viewer's one image state and its display state.
    TilImage tilImage;
    DisplayState display;

    void DoDataExchange(win::CDataExchange* dx) override;
    win::BOOL OnInitDialog() override;

    // Message table handlers.
    void OnSysCommand(win::UINT id, win::LPARAM position);
    void OnPaint();
    win::HICON OnQueryDragIcon();
    void OnFileOpen();                                  // til/open_command.cpp
    int OnCreate(win::LPARAM createStruct);             // display/display_commands.cpp
    void OnDestroy();                                   // display/display_commands.cpp
    void OnTimer(std::uintptr_t timerId);               // display/display_commands.cpp
    void OnAbout();                                     // ui/about_dialog.cpp
    void OnFileSave();                                  // export/save_command.cpp
    void OnInfo();                                      // ui/about_dialog.cpp
    void OnSetPall();                                   // til/palette_commands.cpp
    void OnAlignLeft();                                 // til/palette_commands.cpp
    void OnAlignOffset();                               // til/palette_commands.cpp
    void OnAlignRight();                                // til/palette_commands.cpp

    // The message table, in the order of its entries.
    static const std::vector<win::MessageEntry<CViewerDialog>>& MessageTable();

    // The folder of the current .til file (empty before the first Open): file dialogs start there
    // and a numbered palette file is looked up there.
    std::string currentFolder;

protected:
    bool OnWndMsg(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                  win::LRESULT* result) override;
};
