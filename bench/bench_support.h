// Pictures for the benchmarks, made with the project's own .til builder, and a headless display.
#pragma once

#include <cstdint>
#include <string>

#include "display/display_state.h"
#include "til/progress.h"
#include "platform/window/window_platform.h"
#include "til/til_image.h"

enum class BenchKind { Paletted8, Direct16, RowsOwnPalette, RowsSplPalette };

// Writes a width x height picture of the kind to a temporary file (made once per process and kind)
// and returns its path.
std::string BenchPicture(BenchKind kind, int width, int height);

// Opens `path` into `image` and reads its header, as Open does.
void OpenBenchPicture(TilImage& image, const std::string& path);

// A display with no screen whose surfaces keep their pixels, as the viewer's do; releases
// everything when destroyed.
struct ScreenlessDisplay {
    DisplayState state;
    ScreenlessDisplay();
    ~ScreenlessDisplay();
};


