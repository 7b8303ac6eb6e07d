/*
 * InitInstance runs the viewer dialog modally with the start file; m_pMainWnd points at it only
 * while it runs.
 */
#include "app/viewer_app.h"

#include "ui/viewer_dialog.h"

CViewerApp::CViewerApp() : CWinApp(nullptr) {}

win::BOOL CViewerApp::InitInstance() {
    CViewerDialog dialog(Platform(), nullptr);
    dialog.startFile = startFile;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
