// Where what became of a decode is shown to the user.
#pragma once

#include "display/display_state.h"
#include "til/status.h"

// Shows why a decode failed, as a message box of the main window: its own for a sink that refused
// the picture (viewer_text::kTilSurfaceFailed) and for a buffer that could not be allocated
// (viewer_text::kDataBufferFailed), none for any other failure. Gives the value `loaded` takes: 1
// for a picture that is ready, else 0.
int ShowDecodeStatus(DisplayState& display, const Status& status);
