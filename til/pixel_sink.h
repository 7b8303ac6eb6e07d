// Where a decoder puts the picture it decodes. The decoder tells the sink the picture's size
// (StartPicture) at the step where a new picture begins, says when drawing starts
// (StartDrawing), then hands over the rows: for row y it asks for the row's pixels (Row), writes
// the columns [x0, x1) it covers as 32-bit pixel values (0x00RRGGBB) through that pointer, and
// reports the span (RowWritten). A sink may keep the pixels, copy them elsewhere, or keep none.
//
// A refusal at StartPicture or StartDrawing ends the decode at that step (StatusCode::SinkRefused).
// Columns and rows a picture's rows do not reach are never written: a sink that keeps pixels
// starts every picture with them at 0.
#pragma once

#include <cstdint>
#include <vector>

#include "til/caps.h"

class PixelSink {
  public:
    virtual ~PixelSink() = default;
    // A new picture of width x height pixels begins; what was drawn before is dropped. False
    // refuses it.
    virtual bool StartPicture(std::int32_t width, std::int32_t height) = 0;
    // Drawing begins. False refuses: nothing is drawn.
    virtual bool StartDrawing() = 0;
    // How many columns each row pointer holds (at most the picture's width); asked once, after
    // StartDrawing.
    virtual std::int32_t Columns() const = 0;
    // The pixels of row y, Columns() of them, or nullptr when the sink keeps none of that row.
    virtual std::uint32_t* Row(std::int32_t y) = 0;
    // Columns [x0, x1) of row y now hold the row's pixels (only after a Row that was not nullptr).
    virtual void RowWritten(std::int32_t /*y*/, std::int32_t /*x0*/, std::int32_t /*x1*/) {}
    // Drawing ends; called once for every StartDrawing that succeeded, whatever the outcome.
    virtual void EndDrawing() {}
};

// A sink that keeps no pixels: for work that needs the decoded buffers of the image state only
// (a converter, a report, a fuzzer). It refuses what a display would refuse by size.
class NoPixelSink final : public PixelSink {
  public:
    bool StartPicture(std::int32_t width, std::int32_t height) override;
    bool StartDrawing() override { return true; }
    std::int32_t Columns() const override { return 0; }
    std::uint32_t* Row(std::int32_t) override { return nullptr; }
};

// A sink that keeps the whole picture in memory, row after row from the top.
class PixelBufferSink final : public PixelSink {
  public:
    bool StartPicture(std::int32_t width, std::int32_t height) override;
    bool StartDrawing() override { return true; }
    std::int32_t Columns() const override { return width_; }
    std::uint32_t* Row(std::int32_t y) override;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // Pixel (x, y) as 0x00RRGGBB; the picture must hold it.
    std::uint32_t At(std::int32_t x, std::int32_t y) const {
        return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)];
    }
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

  private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint32_t> pixels_;
};
