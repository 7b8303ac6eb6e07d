#include "viewer/decode_status.h"

#include "viewer/viewer_texts.h"

int ShowDecodeStatus(DisplayState& display, DecodeStatus status) {
    switch (status) {
        case DecodeStatus::Ready:
            return 1;
        case DecodeStatus::NoSurface:
            ShowDisplayMessage(display, viewer_text::kTilSurfaceFailed,
                               viewer_text::kTilSurfaceCaption);
            return 0;
        case DecodeStatus::NoBuffer:
            ShowDisplayMessage(display, viewer_text::kDataBufferFailed,
                               viewer_text::kDataBufferCaption);
            return 0;
        case DecodeStatus::NothingToDecode:
            return 0;
    }
    return 0;
}
