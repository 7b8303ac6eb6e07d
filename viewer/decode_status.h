// Where what became of a decode is shown to the user.
#pragma once

#include "display/display_state.h"
#include "til/decoders.h"

// Shows why a decode failed, as a message box of the main window ("Can`t creating til surface!"
// or "Can`t creating data buffer!!!"), and gives the value `loaded` takes: 1 for a picture that is
// ready, else 0.
int ShowDecodeStatus(DisplayState& display, DecodeStatus status);
