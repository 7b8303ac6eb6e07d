/*
 * Defines the About box's three texts, which its template places in static controls, and a dialog
 * class on template 100 with no parent that binds no data. It also holds the main window's handler
 * that shows the box modally on the main window's platform.
 */
#include "ui/about_dialog.h"

#include "ui/resource_ids.h"
#include "ui/viewer_dialog.h"
#include "viewer/viewer_texts.h"

const char* const kAboutTitleText = viewer_text::kAboutTitle;
const char* const kAboutDescriptionText =
    "Данная прога созданна  для просмотра и ковертирования файлов формата til из такой игры как "
    "Quorvex.\nДанная программа не извлекает файлов из архива игры, а только работает с "
    "графическими файлами.\n";
const char* const kAboutContactText =
    "Утилиты для извлечения всех файлов из псевдоархива игры лежат на сайте:\n"
    "https://quorvex-tools.example.org\n"
    "Все вопросы и пожелания присылайте на адрес:\n"
    "tilviewer@quorvex-tools.example.org\n"
    "Команда Quorvex til viewer, 2003";

CAboutDialog::CAboutDialog(win::WindowPlatform& platform)
    : CDialog(platform, ids::kAboutDialog, nullptr) {}

// Nothing is bound: the box only shows its texts and icons.
void CAboutDialog::DoDataExchange(win::CDataExchange* dx) { CDialog::DoDataExchange(dx); }

void CViewerDialog::OnAbout() {
    CAboutDialog about(Platform());
    // Blocks until the box closes, and its return value is not used.
    about.DoModal();
}
