// The About box, on template 100.
#pragma once

#include "platform/window/cwnd.h"

class CAboutDialog : public win::CDialog {
  public:
    explicit CAboutDialog(win::WindowPlatform& platform);
    void DoDataExchange(win::CDataExchange* dx) override;
};

// The texts of the About box.
extern const char* const kAboutTitleText;
extern const char* const kAboutDescriptionText;
extern const char* const kAboutContactText;
