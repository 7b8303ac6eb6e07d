// Placeholder: the Open command lands with the decoders.
#include "ui/viewer_dialog.h"

void CViewerDialog::OnFileOpen() {}
