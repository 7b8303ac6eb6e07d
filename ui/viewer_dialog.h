// The main window: a modal dialog on template 102 that carries the menu bar, the picture view, the
// strip of read-only fields, the progress bar and the three alignment buttons. Its commands are
// defined beside the subsystem they belong to (viewer/ for the file commands over the codec and
// the writers, display/, ui/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "platform/window/cwnd.h"
#include "til/til_image.h"

class CViewerDialog : public win::CDialog {
  public:
    // Posted to itself when the window runs with a start-up file.
    static constexpr win::UINT kOpenStartFileMessage = win::WM_APP + 1;

    explicit CViewerDialog(win::WindowPlatform& platform, win::CWnd* parent = nullptr);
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
    void OnFileOpen();                       // viewer/open_command.cpp
    int OnCreate(win::LPARAM createStruct);  // display/display_commands.cpp
    void OnDestroy();                        // display/display_commands.cpp
    void OnTimer(std::uintptr_t timerId);    // display/display_commands.cpp
    void OnAbout();                          // ui/about_dialog.cpp
    void OnFileSave();                       // viewer/save_command.cpp
    void OnInfo();                           // ui/about_dialog.cpp
    void OnSetPall();                        // viewer/palette_commands.cpp
    void OnAlignLeft();                      // viewer/palette_commands.cpp
    void OnAlignOffset();                    // viewer/palette_commands.cpp
    void OnAlignRight();                     // viewer/palette_commands.cpp

    // One way into Open and Set pall: the dialogs, a file named at start-up, a dropped file, the
    // folder keys and the palette keys all end here. OpenFile is "Open..." with `path` chosen;
    // ApplyPaletteFile is "Set pall..." with `path` chosen (`name`: the name the field shows).
    void OpenFile(const std::string& path);  // viewer/open_command.cpp
    void ApplyPaletteFile(const std::string& path,
                          const std::string& name);  // viewer/palette_commands.cpp

    // Inputs beyond the message table (ui/viewer_inputs.cpp): each returns whether it took the
    // message.
    bool OnKeyDown(win::WPARAM key);     // PageDown, PageUp, Home, End: the folder's files
    bool OnChar(win::WPARAM character);  // "]" and "[": the palette files
    void OnMouseMove(int x, int y);      // the pixel under the pointer, as a tooltip
    void OnMouseLeave();
    void OnDropFiles(const win::DroppedFiles& files);
    void OnOpenStartFile();

    // The message table, in the order of its entries.
    static const std::vector<win::MessageEntry<CViewerDialog>>& MessageTable();

    // The folder of the current .til file (empty before the first Open): file dialogs start there
    // and a numbered palette file is looked up there.
    std::string currentFolder;
    // The full path of the palette file whose name the palette field shows (empty when none).
    std::string shownPalettePath;
    // A file to open once the window runs (the command line's FILE); empty for none.
    std::string startFile;

  protected:
    bool OnWndMsg(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                  win::LRESULT* result) override;

  private:
    void BeginOpen();
    void OpenChosenFile(const std::string& path, const std::string& name);
    void EndOpen();
    // The inputs that the message table does not name.
    bool OnInputMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                        win::LRESULT* result);
    // Shows the tooltip for the pointer's last place again, after the picture under it changed.
    void RefreshToolTip();
    std::string shownToolTip_;
    bool pointerInClient_ = false;
    win::POINT pointer_;
};
