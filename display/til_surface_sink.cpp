/*
 * Holds at most one drawing context of the til surface at a time: StartPicture and StartDrawing
 * first end any held context, and EndDrawing hands it back to the surface it came from (`drawn_`).
 * Without a held context, Columns gives 0 and Row gives nullptr.
 */
#include "display/til_surface_sink.h"

#include <algorithm>

bool TilSurfaceSink::StartPicture(std::int32_t width, std::int32_t height) {
    // The held context is released before its surface is, so ReleaseDC never runs on a released
    // surface.
    EndDrawing();
    ReleaseImageSurface(display_);
    display_.tilSurface = CreateImageSurface(display_, width, height, 1);
    return display_.tilSurface != nullptr;
}

bool TilSurfaceSink::StartDrawing() {
    EndDrawing();
    if (display_.tilSurface == nullptr) return false;
    // A surface that gives no drawing context cannot be drawn: the til surface has failed.
    if (display_.tilSurface->GetDC(&dc_) != ddraw::DD_OK) {
        dc_ = nullptr;
        return false;
    }
    drawn_ = display_.tilSurface;
    return true;
}

std::int32_t TilSurfaceSink::Columns() const { return dc_ != nullptr ? dc_->Width() : 0; }

std::uint32_t* TilSurfaceSink::Row(std::int32_t y) {
    return dc_ != nullptr ? dc_->Row(y) : nullptr;
}

void TilSurfaceSink::EndDrawing() {
    if (dc_ != nullptr) drawn_->ReleaseDC(dc_);
    dc_ = nullptr;
    drawn_ = nullptr;
}
