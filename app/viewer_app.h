// The application object: constructs the main window and runs it as a modal dialog.
#pragma once

#include "platform/window/cwnd.h"

class CViewerApp : public win::CWinApp {
public:
    CViewerApp();
    win::BOOL InitInstance() override;
    // The message table: the platform's Help command goes to the default help handler.
    void OnHelp() {}
};
