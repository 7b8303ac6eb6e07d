// The viewer's side of a decode: the til surface as the decoders' sink.
#pragma once

#include "display/display_state.h"
#include "til/decoders.h"
#include "til/pixel_sink.h"

// Draws a decoded picture on the til surface of `display`: a new picture releases the old surface
// and asks for one of its size (system memory first); drawing goes through the surface's drawing
// context, from GetDC to ReleaseDC.
class TilSurfaceSink final : public PixelSink {
  public:
    explicit TilSurfaceSink(DisplayState& display) : display_(display) {}
    TilSurfaceSink(const TilSurfaceSink&) = delete;
    TilSurfaceSink& operator=(const TilSurfaceSink&) = delete;
    ~TilSurfaceSink() override { EndDrawing(); }

    bool StartPicture(std::int32_t width, std::int32_t height) override;
    bool StartDrawing() override;
    std::int32_t Columns() const override;
    std::uint32_t* Row(std::int32_t y) override;
    void EndDrawing() override;

  private:
    DisplayState& display_;
    ddraw::IDirectDrawSurface7* drawn_ = nullptr;  // the surface whose context is held
    ddraw::DeviceContext* dc_ = nullptr;
};
