/*
 * Maps a decode's Status to the 1 or 0 that callers store in `display.loaded`, first showing a
 * main-window message for two of the failure codes.
 */
#include "viewer/decode_status.h"

#include "viewer/viewer_texts.h"

int ShowDecodeStatus(DisplayState& display, const Status& status) {
    switch (status.code()) {
        case StatusCode::Ok:
            return 1;
        case StatusCode::SinkRefused:
            ShowDisplayMessage(display, viewer_text::kTilSurfaceFailed,
                               viewer_text::kTilSurfaceCaption);
            return 0;
        case StatusCode::NoMemory:
            ShowDisplayMessage(display, viewer_text::kDataBufferFailed,
                               viewer_text::kDataBufferCaption);
            return 0;
        // Any other failure shows no message here, yet still reports the picture as not ready.
        default:
            return 0;
    }
}
