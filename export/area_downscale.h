// A sharp downscale of a decoded picture for thumbnails: every output pixel is the area average of
// the source box it covers, computed in integers and rounded half up, so the result is exact and
// can be recomputed by anyone who knows the rule:
//
//   Source pixel sx spans [sx * w, (sx + 1) * w) and output pixel ox spans [ox * W, (ox + 1) * W)
//   on a common axis (W source columns, w output columns), so their overlap is a whole number;
//   rows likewise with H and h. An output channel is
//       (2 * sum(value * overlapX * overlapY) + W * H) / (2 * W * H)
//   over the source pixels it overlaps. With w == W and h == H this is the picture itself.
//
// The source pixels are the blue, green and red bytes the TGA writer gets for the picture.
//
// With a coverage (a sprite's cells that no row covers are transparent), the output also has an
// alpha channel, the area average of the cells' alpha (255 covered, 0 not) by the same rule, and
// its colour channels average the covered cells only, each weighted by its overlap:
//       (2 * sum(value * overlap) + sum(overlap)) / (2 * sum(overlap))
// over the covered source pixels (0 where none is covered).
#pragma once

#include <cstdint>
#include <vector>

#include "export/picture_source.h"
#include "export/png_writer.h"

struct ThumbnailSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The size of the thumbnail of a W x H picture whose longer side may be at most `limit`: the
// picture's own size when it fits, else the longer side becomes `limit` and the shorter one
// (2 * shorter * limit + longer) / (2 * longer), at least 1. Never larger than the picture.
ThumbnailSize FitThumbnail(std::uint32_t width, std::uint32_t height, std::uint32_t limit);

// The downscaled picture, handed out one RGB row at a time. Memory: a few rows of the source and
// of the output width, whatever the size of either picture.
class AreaDownscale final : public RgbRows {
  public:
    // `source` must be a picture that SelectPictureSource accepted, not empty; `size` no larger
    // than it on either side and not empty. Call ok() before use: false when memory was short.
    // `coverage`: a decoded row-record picture whose row placements say which cells are covered
    // (nothing: every cell is); the rows then are red, green, blue and alpha.
    AreaDownscale(const PictureSource& source, ThumbnailSize size,
                  const TilImage* coverage = nullptr);
    bool ok() const { return ok_; }

    std::uint32_t Width() const override { return size_.width; }
    std::uint32_t Height() const override { return size_.height; }
    const std::uint8_t* Row(std::uint32_t y) override;
    bool HasAlpha() const override { return coverage_ != nullptr; }

  private:
    PictureSource source_;
    BgrConverter converter_;
    ThumbnailSize size_;
    const TilImage* coverage_ = nullptr;
    bool ok_ = false;
    std::vector<std::uint8_t> sourceRow_;  // blue, green, red of one source row
    // One source row summed into output columns, and the output row being made: blue, green,
    // red, and with a coverage the covered overlap (colours of covered cells only).
    std::vector<std::uint64_t> rowSums_;
    std::vector<std::uint64_t> sums_;
    std::vector<std::uint8_t> out_;  // red, green, blue (and alpha) of the output row
};
