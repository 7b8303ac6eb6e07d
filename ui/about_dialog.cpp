#include "ui/about_dialog.h"

#include "ui/resource_ids.h"
#include "ui/viewer_dialog.h"

const char* const kAboutTitleText = "Quorvex  Til file Viewer Version 1.0\nbetta.";
const char* const kAboutDescriptionText =
    "Данная прога созданна  для просмотра и ковертирования файлов формата til из такой игры как "
    "Quorvex.\nДанная программа не извлекает файлов из архива игры, а только работает с "
    "графическими файлами.\n";
const char* const kAboutContactText = "";

CAboutDialog::CAboutDialog() : CDialog(ids::kAboutDialog, nullptr) {}

void CAboutDialog::DoDataExchange(win::CDataExchange* dx) { CDialog::DoDataExchange(dx); }

void CViewerDialog::OnAbout() {}
void CViewerDialog::OnInfo() {}
