// Placeholder: the Save command.
#include "ui/viewer_dialog.h"

void CViewerDialog::OnFileSave() {}
