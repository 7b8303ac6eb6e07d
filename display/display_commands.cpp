// Placeholder: display start-up, tear-down and frames.
#include "ui/viewer_dialog.h"

int CViewerDialog::OnCreate(win::LPARAM) {
    display.mainWindow = m_hWnd;
    return 0;
}
void CViewerDialog::OnDestroy() { Default(); }
void CViewerDialog::OnTimer(std::uintptr_t) { Default(); }
