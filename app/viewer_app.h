// The application object: constructs the main window and runs it as a modal dialog.
#pragma once

#include <string>

#include "platform/window/cwnd.h"

class CViewerApp : public win::CWinApp {
  public:
    CViewerApp();
    win::BOOL InitInstance() override;
    // A file the main window opens once it runs, as if chosen in "Open..."; empty for none.
    std::string startFile;
};
