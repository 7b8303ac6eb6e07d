/*
 * Thumbnails come from exact integer area averaging. FitThumbnail picks the output size, and each
 * Row call builds one output row. It converts every source row that the output row overlaps, sums
 * it into output columns weighted by horizontal overlap, then adds that into the row's sums
 * weighted by vertical overlap. With a coverage, uncovered cells are skipped and the covered
 * overlap is kept as a fourth sum, which serves as the colour divisor and yields the alpha.
 */
#include "export/area_downscale.h"

#include <algorithm>
#include <new>

#include "til/row_coverage.h"

ThumbnailSize FitThumbnail(std::uint32_t width, std::uint32_t height, std::uint32_t limit) {
    const std::uint64_t longer = std::max(width, height);
    const std::uint64_t shorter = std::min(width, height);
    // Example: 1000 x 625 with limit 100 gives fitted = (125000 + 1000) / 2000 = 63, so {100, 63};
    // a picture within the limit comes back unchanged.
    if (longer <= limit || longer == 0) return {width, height};
    const std::uint64_t fitted =
        std::max<std::uint64_t>(1, (2 * shorter * limit + longer) / (2 * longer));
    const auto side = static_cast<std::uint32_t>(fitted);
    return width >= height ? ThumbnailSize{limit, side} : ThumbnailSize{side, limit};
}

AreaDownscale::AreaDownscale(const PictureSource& source, ThumbnailSize size,
                             const TilImage* coverage)
    : source_(source), converter_(source), size_(size), coverage_(coverage) {
    const std::size_t channels = coverage_ != nullptr ? 4 : 3;
    try {
        sourceRow_.resize(std::size_t{source.width} * 3);
        rowSums_.resize(std::size_t{size.width} * channels);
        sums_.resize(std::size_t{size.width} * channels);
        out_.resize(std::size_t{size.width} * channels);
        ok_ = true;
    } catch (const std::bad_alloc&) {
        ok_ = false;
    }
}

const std::uint8_t* AreaDownscale::Row(std::uint32_t oy) {
    const std::uint64_t bigW = source_.width, smallW = size_.width;
    const std::uint64_t bigH = source_.height, smallH = size_.height;
    const bool alpha = coverage_ != nullptr;
    const std::size_t channels = alpha ? 4 : 3;
    std::fill(sums_.begin(), sums_.end(), 0);

    // Output row oy spans [oy * H, (oy + 1) * H) on the common vertical axis.
    const std::uint64_t top = oy * bigH, bottom = top + bigH;
    // Example with H = 5 and h = 2: output row 1 spans [5, 10) and takes source rows 2, 3 and 4
    // with overlaps 1, 2 and 2, which add up to H.
    for (std::uint64_t sy = top / smallH; sy < bigH && sy * smallH < bottom; ++sy) {
        const std::uint64_t overlapY =
            std::min(bottom, (sy + 1) * smallH) - std::max(top, sy * smallH);
        // A source row that straddles two output rows is converted again for each of them.
        converter_.ConvertRow(static_cast<std::uint32_t>(sy), sourceRow_.data());
        CoveredSpan covered{0, static_cast<std::uint32_t>(bigW)};
        if (alpha) covered = CoveredColumns(coverage_->rowPlacement[sy], coverage_->imgX);
        std::fill(rowSums_.begin(), rowSums_.end(), 0);
        for (std::uint64_t sx = 0; sx < bigW; ++sx) {
            const bool isCovered = sx >= covered.from && sx < covered.to;
            // Uncovered cells add neither colour nor weight.
            if (alpha && !isCovered) continue;
            // Source column sx spans [sx * w, (sx + 1) * w): one or two output columns.
            const std::uint64_t left = sx * smallW, right = left + smallW;
            for (std::uint64_t ox = left / bigW; ox < smallW && ox * bigW < right; ++ox) {
                const std::uint64_t overlapX =
                    std::min(right, (ox + 1) * bigW) - std::max(left, ox * bigW);
                for (int c = 0; c < 3; ++c) {
                    rowSums_[channels * ox + c] += sourceRow_[3 * sx + c] * overlapX;
                }
                if (alpha) rowSums_[channels * ox + 3] += overlapX;
            }
        }
        // The vertical overlap is applied once per source row, after its columns have been summed
        // and before rowSums_ is cleared for the next row.
        for (std::size_t i = 0; i < rowSums_.size(); ++i) sums_[i] += rowSums_[i] * overlapY;
    }
    const std::uint64_t area = bigW * bigH;
    for (std::uint64_t ox = 0; ox < smallW; ++ox) {
        std::uint64_t* sum = &sums_[channels * ox];
        std::uint8_t* out = &out_[channels * ox];
        // Without a coverage every cell weighs its whole overlap: the weights add up to the area.
        const std::uint64_t weight = alpha ? sum[3] : area;
        // The sums hold blue, green, red; the output wants red, green, blue.
        for (int c = 0; c < 3; ++c) {
            out[2 - c] =
                weight == 0 ? 0 : static_cast<std::uint8_t>((2 * sum[c] + weight) / (2 * weight));
        }
        // A fully covered output pixel has weight equal to area, so alpha comes to (510 * area +
        // area) / (2 * area) = 255; an uncovered one gets 0.
        if (alpha) out[3] = static_cast<std::uint8_t>((2 * 255 * weight + area) / (2 * area));
    }
    return out_.data();
}
