// A viewer on the scripted platform, as the application runs it: the application object with the
// dialog registered as its main window, and the probe its display is made with (`faults`: no
// fault until a test sets one). Tests post events and then call Run().
#pragma once

#include <string>
#include <vector>

#include "platform/window/cwnd.h"
#include "support/recorders.h"
#include "support/scripted/scripted_platform.h"
#include "tests/platform/ddraw_test_support.h"
#include "ui/resource_ids.h"
#include "ui/resources.h"
#include "ui/viewer_dialog.h"

struct ViewerHarness {
    win::ScriptedPlatform platform{ViewerResources()};
    win::CWinApp app;
    ddraw_test::FaultProbe faults;
    CViewerDialog dialog{platform};

    ViewerHarness() {
        app.m_pMainWnd = &dialog;
        faults.shown = &platform;
        platform.displayScreen = &faults;
    }
    ~ViewerHarness() { app.m_pMainWnd = nullptr; }

    // Runs the dialog modally over the queued events; ends with Escape when the queue runs dry
    // without the dialog having ended, so every test leaves the window destroyed.
    int Run() {
        platform.PostKey(win::Key::Escape);
        return static_cast<int>(dialog.DoModal());
    }

    win::HWND Hwnd() const { return dialog.m_hWnd; }
    std::string EditText(int id) { return platform.GetControlText(dialog.m_hWnd, id); }

    // What the user sees, in order: dialogs, message boxes, edit texts and progress.
    std::vector<std::string> Seen() const {
        std::vector<std::string> out;
        for (const std::string& line : platform.log) {
            for (const char* p : {"filedialog ", "msgbox ", "text ", "progress "}) {
                if (line.rfind(p, 0) == 0) out.push_back(line);
            }
        }
        return out;
    }
};

// The lines the scripted platform logs for one long operation over `rows` rows: the range, the
// position 0, then the positions 1 to rows.
inline std::vector<std::string> ProgressLines(int rows) {
    std::vector<std::string> out;
    for (const std::string& line : RecordedProgress(rows)) out.push_back("progress " + line);
    return out;
}

// The parts, one after another.
inline std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
