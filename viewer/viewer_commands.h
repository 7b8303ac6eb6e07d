// The viewer's commands, in one place: Open (the dialog, a file named at start-up, a dropped file,
// the folder keys), Set pall (the dialog and the palette keys), the alignment buttons, Save, Info,
// and the frame timers that start, present and stop the display. They hold the viewer's one image
// state, its display state and the fields its window shows, and reach the window only through
// ViewerWindow; the window's message handlers call them.
#pragma once

#include <cstdint>
#include <string>

#include "display/display_state.h"
#include "til/file_report.h"
#include "til/folder_files.h"
#include "til/til_image.h"
#include "viewer/viewer_window.h"

class ViewerCommands {
  public:
    // The frame timers' ids; both present the same frame.
    static constexpr std::uintptr_t kSlowTimer = 1;  // 100 ms
    static constexpr std::uintptr_t kFastTimer = 2;  // 10 ms

    explicit ViewerCommands(ViewerWindow& window) : window_(window) {}
    ~ViewerCommands();
    ViewerCommands(const ViewerCommands&) = delete;
    ViewerCommands& operator=(const ViewerCommands&) = delete;

    // The viewer's one image state and its display state.
    TilImage tilImage;
    DisplayState display;
    // The title of the file last chosen (its name; set even when it cannot be opened), which Save
    // turns into the name it offers, and the file half of the technical report: its head is
    // written when a file is opened, and every Open appends the block of the header values.
    TitleText titleBuffer;
    ReportText fileReport;

    // The fields the window shows (its data exchange binds them to its controls).
    std::int32_t shownType = 0;
    std::int32_t shownImgX = 0;
    std::int32_t shownImgY = 0;
    std::string shownFileName;
    std::string shownPaletteName;
    // The full path of the palette file whose name the palette field shows (empty when none).
    std::string shownPalettePath;
    // The folder of the current .til file (empty before the first Open): file dialogs start there
    // and a numbered palette file is looked up there.
    std::string currentFolder;

    // The frame timers (frame_commands.cpp): the display is set up once the main window exists
    // (its message boxes, its place on the screen and the screen itself are the window
    // platform's), every tick presents a frame, and the display is torn down with the window.
    void StartDisplay(win::HWND mainWindow, win::WindowPlatform& platform);
    void PresentFrame();
    void StopDisplay();

    // "Open..." (open_command.cpp). Everything after its dialog is OpenFile, which a file named at
    // start-up, a dropped file and the folder keys use as well.
    void FileOpen();
    void OpenFile(const std::string& path);
    // The folder keys: opens the file `step` names in the current file's folder; false when
    // there is none (or nothing has been opened yet).
    bool StepFolder(FolderStep step);

    // "Set pall..." and the alignment buttons (palette_commands.cpp). ApplyPaletteFile is "Set
    // pall..." with `path` chosen (`name`: the name the field shows).
    void SetPall();
    void ApplyPaletteFile(const std::string& path, const std::string& name);
    // The palette keys ("]": next, "[": previous): applies the next or previous palette file of
    // the shown one's folder; false when none was applied.
    bool StepPalette(bool next);
    // Sets the alignment mode and decodes a row-record picture again in it.
    void AlignRows(RowAlign mode);

    // "Save..." (save_command.cpp).
    void FileSave();

    // "Info...": the technical report of the display and the file.
    void Info();
    // What lies under client point (x, y) of the view, for the tooltip; empty for nothing.
    std::string DescribePixelAt(int x, int y) const;

  private:
    void BeginOpen();
    void OpenChosenFile(const std::string& path, const std::string& name);
    void EndOpen();

    ViewerWindow& window_;
};
