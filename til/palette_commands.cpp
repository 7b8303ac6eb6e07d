// Placeholder: the palette and alignment commands.
#include "ui/viewer_dialog.h"

void CViewerDialog::OnSetPall() {}
void CViewerDialog::OnAlignLeft() { tilImage.alignMode = 0; }
void CViewerDialog::OnAlignOffset() { tilImage.alignMode = 1; }
void CViewerDialog::OnAlignRight() { tilImage.alignMode = 2; }
