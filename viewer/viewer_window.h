// What the viewer's commands need of the window they serve: its file dialogs, its message boxes,
// the controls that show the commands' fields, its progress control and its timers. The main
// window (CViewerDialog, ui/) is the one the program has; the commands know nothing else of it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/window/window_platform.h"
#include "til/progress.h"

class ViewerWindow {
  public:
    virtual ~ViewerWindow() = default;
    // A modal file dialog owned by the window: the chosen file, or nothing when it is cancelled.
    virtual std::optional<win::FileDialogResult> AskForFile(
        const win::FileDialogRequest& request) = 0;
    // A message box owned by the window, with its OK button.
    virtual void ShowMessage(const char* text, const char* caption) = 0;
    // Shows the commands' fields (ViewerCommands::shown*) in the window's controls.
    virtual void ShowFields() = 0;
    // The progress control that the decoders and the writer report to.
    virtual Progress& ProgressControl() = 0;
    // The frame timers: each expiry comes back as ViewerCommands::PresentFrame.
    virtual bool StartTimer(std::uintptr_t id, unsigned milliseconds) = 0;
    virtual bool StopTimer(std::uintptr_t id) = 0;
};
