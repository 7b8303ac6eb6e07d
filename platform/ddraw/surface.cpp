// Surfaces of 32-bit pixels: colour fill, copy, nearest-neighbour scaled copy, device contexts.
#include "platform/ddraw/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/ddraw/clipper.h"

namespace ddraw {

// Relaxed ordering is enough because only the uniqueness of the values matters. Adding 1 makes the
// first stamp 1.
std::uint64_t NextVersion() {
    // One counter for every surface of the process: a stamp never repeats, not even on a new
    // surface that happens to get the memory of an old one.
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

// Used by SourceOf, where (2k + 1) * sourceSize can exceed 64 bits when both spans are long.
// __extension__ keeps pedantic GCC and Clang builds from warning about the non-standard type.
__extension__ using Wide = __int128;

using detail::Span;

// A zero-size rectangle is not inverted. It passes validation and later draws nothing.
bool Inverted(const win::RECT& r) { return r.right < r.left || r.bottom < r.top; }

// When there is no overlap the result is the all-zero rectangle, so callers only need Empty.
win::RECT Intersect(const win::RECT& a, const win::RECT& b) {
    win::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return win::RECT{};
    return r;
}

bool Empty(const win::RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// One axis of a copy: which destination positions are written and where each reads from.
struct Axis {
    Span dest;
    Span source;
    std::int64_t first = 0;  // destination positions [first, last) are written
    std::int64_t last = 0;

    // Only the lengths are compared. A shifted but same-size rectangle is a 1:1 copy.
    bool Scaled() const { return dest.end - dest.begin != source.end - source.begin; }

    // The source position under the centre of destination position `at`.
    std::int64_t SourceOf(std::int64_t at) const {
        const std::int64_t k = at - dest.begin;
        const std::int64_t destSize = dest.end - dest.begin;
        const std::int64_t sourceSize = source.end - source.begin;
        // Example, dest [0,4) from source [0,2): k = 0..3 gives (1,3,5,7) * 2 / 8 = 0,0,1,1.
        // Shrinking dest [0,2) from source [0,5) gives 5/4 = 1 and 15/4 = 3.
        if (destSize == sourceSize) return source.begin + k;
        return source.begin +
               static_cast<std::int64_t>((Wide{2} * k + 1) * sourceSize / (Wide{2} * destSize));
    }

    // The lowest position in [lo, hi) whose source position is at least `bound`, or hi. The
    // mapping never decreases, so a binary search finds it.
    std::int64_t FirstReaching(std::int64_t lo, std::int64_t hi, std::int64_t bound) const {
        while (lo < hi) {
            std::int64_t mid = lo + (hi - lo) / 2;
            if (SourceOf(mid) >= bound) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    }

    // Clips to the destination positions [clipBegin, clipEnd) and to the source positions
    // [0, sourceLimit). Returns false when nothing is left.
    bool Clip(std::int64_t clipBegin, std::int64_t clipEnd, std::int64_t sourceLimit) {
        // Example of a same-size copy with dest [0,4), source [-2,2), clip [0,10) and sourceLimit
        // 4. SourceOf(at) = at - 2. first is the first position reading source 0 or more, which is
        // 2. Nothing reads 4 or more, so last stays 4, and positions 2 and 3 are written.
        std::int64_t lo = std::max(dest.begin, clipBegin);
        std::int64_t hi = std::min(dest.end, clipEnd);
        if (lo >= hi) return false;
        first = FirstReaching(lo, hi, 0);
        // Because the mapping never decreases, every position in [first, last) reads a source
        // position inside [0, sourceLimit), and none outside it does.
        last = FirstReaching(first, hi, sourceLimit);
        return first < last;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

HRESULT SoftwareSurface::Create(Kind kind, int width, int height, DWORD caps, Screen* screen,
                                SoftwareSurface** surface) {
    *surface = nullptr;
    // A primary surface gets no pixel memory. Its size is read from the screen whenever it is
    // asked for.
    std::uint32_t* pixels = nullptr;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (kind == Kind::Offscreen && count > 0) {
        // calloc hands out zeroed pages lazily, so a large surface costs little until drawn on.
        pixels = static_cast<std::uint32_t*>(std::calloc(count, sizeof(std::uint32_t)));
        if (pixels == nullptr) return DDERR_OUTOFMEMORY;
    }
    SoftwareSurface* made =
        new (std::nothrow) SoftwareSurface(kind, width, height, caps, screen, pixels);
    // pixels is not yet owned by anything, so it is freed by hand here. free(nullptr) does nothing
    // for a primary or empty surface.
    if (made == nullptr) {
        std::free(pixels);
        return DDERR_OUTOFMEMORY;
    }
    *surface = made;
    return DD_OK;
}

SoftwareSurface::SoftwareSurface(Kind kind, int width, int height, DWORD caps, Screen* screen,
                                 std::uint32_t* pixels)
    : kind_(kind), width_(width), height_(height), caps_(caps), screen_(screen), pixels_(pixels) {}

SoftwareSurface::~SoftwareSurface() {
    // Drops the reference taken in SetClipper. The pixels go with pixels_ through FreeDeleter.
    if (clipper_ != nullptr) clipper_->Release();
}

DWORD SoftwareSurface::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

DWORD SoftwareSurface::Release() {
    DWORD left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// Software memory is never taken away: a surface is never lost, and there is nothing to restore.
HRESULT SoftwareSurface::IsLost() { return DD_OK; }

HRESULT SoftwareSurface::Restore() { return DD_OK; }

// ---------------------------------------------------------------------------------------------
// Description and pixels

int SoftwareSurface::Width() const {
    // For the primary surface the size follows the screen's current bounds on each call, clamped
    // at 0.
    if (kind_ == Kind::Primary)
        return screen_ != nullptr ? std::max(0, screen_->Bounds().Width()) : 0;
    return width_;
}

int SoftwareSurface::Height() const {
    if (kind_ == Kind::Primary) {
        return screen_ != nullptr ? std::max(0, screen_->Bounds().Height()) : 0;
    }
    return height_;
}

std::uint32_t* SoftwareSurface::Row(int y) {
    // The result is null for the primary surface and for empty surfaces, because both have no
    // pixels. A returned row holds width_ values.
    if (pixels_ == nullptr || y < 0 || y >= height_) return nullptr;
    return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
}

const std::uint32_t* SoftwareSurface::Row(int y) const {
    // Reuses the non-const version, which changes nothing.
    return const_cast<SoftwareSurface*>(this)->Row(y);
}

HRESULT SoftwareSurface::GetSurfaceDesc(DDSURFACEDESC2* desc) {
    if (desc == nullptr || desc->dwSize != kSurfaceDescSize) return DDERR_INVALIDPARAMS;
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    // Width() and Height() are used, so a primary surface reports the screen's current size.
    desc->dwWidth = static_cast<DWORD>(Width());
    desc->dwHeight = static_cast<DWORD>(Height());
    desc->ddsCaps.dwCaps = caps_;
    return DD_OK;
}

// ---------------------------------------------------------------------------------------------
// Device context

HRESULT SoftwareSurface::GetDC(DeviceContext** dc) {
    if (dc == nullptr) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    // The primary surface has no pixels for a context to write into.
    if (kind_ == Kind::Primary) return DDERR_UNSUPPORTED;
    if (dcOut_) return DDERR_GENERIC;  // one context at a time
    dcOut_ = true;
    // Stamped both when the context is handed out and again when it is given back. A reader who
    // compares stamps across the time the context was out sees a change even though writes through
    // the context take no stamp.
    version_ = NextVersion();
    *dc = &context_;
    return DD_OK;
}

HRESULT SoftwareSurface::ReleaseDC(DeviceContext* dc) {
    // Only the context this surface handed out is accepted, and only while it is out.
    if (!dcOut_ || dc != &context_) return DDERR_INVALIDPARAMS;
    dcOut_ = false;
    version_ = NextVersion();
    return DD_OK;
}

void SoftwareSurface::Context::SetPixel(int x, int y, win::COLORREF colour) {
    // Row checks y and whether pixels exist, so only x is checked here.
    if (x < 0 || x >= surface_.width_) return;
    std::uint32_t* row = surface_.Row(y);
    if (row != nullptr) row[x] = PixelFromColorRef(colour);
}

// ---------------------------------------------------------------------------------------------
// Clipper

HRESULT SoftwareSurface::SetClipper(IDirectDrawClipper* clipper) {
    SoftwareClipper* attached = nullptr;
    if (clipper != nullptr) {
        // Only SoftwareClipper is accepted, since DrawableArea reads the window from it.
        attached = dynamic_cast<SoftwareClipper*>(clipper);
        if (attached == nullptr) return DDERR_INVALIDPARAMS;
        // The new clipper is referenced before the old one is released. Attaching the same clipper
        // again therefore never drops its count to zero. A null clipper detaches the current one.
        attached->AddRef();
    }
    if (clipper_ != nullptr) clipper_->Release();
    clipper_ = attached;
    return DD_OK;
}

win::RECT SoftwareSurface::DrawableArea(win::HWND* window) const {
    *window = 0;
    if (kind_ == Kind::Offscreen) {
        // An off-screen surface with no pixels can take no drawing at all.
        return pixels_ != nullptr ? win::RECT{0, 0, width_, height_} : win::RECT{};
    }
    if (screen_ == nullptr) return win::RECT{};
    win::RECT area = screen_->Bounds();
    // A clipper that names no window limits nothing; one that does keeps drawing inside that
    // window's client area (nothing at all while the window shows none).
    if (clipper_ != nullptr && clipper_->Window() != 0) {
        *window = clipper_->Window();
        // A window that does not exist, or is minimised, gives an empty client rectangle, so
        // nothing is drawn.
        area = Intersect(area, screen_->ClientRectOnScreen(*window));
    }
    return Empty(area) ? win::RECT{} : area;
}

// ---------------------------------------------------------------------------------------------
// Fill and copies

HRESULT SoftwareSurface::Blt(const win::RECT* destRect, IDirectDrawSurface7* source,
                             const win::RECT* sourceRect, DWORD flags, const DDBLTFX* fx) {
    // The colour fill is chosen first, so it needs no source, and source and sourceRect are
    // ignored.
    if (flags & DDBLT_COLORFILL) return Fill(destRect, fx);
    if (source == nullptr) return DDERR_INVALIDPARAMS;
    auto* from = dynamic_cast<SoftwareSurface*>(source);
    if (from == nullptr) return DDERR_INVALIDPARAMS;
    // A primary surface has no pixels to read from.
    if (from->kind_ == Kind::Primary) return DDERR_UNSUPPORTED;
    const win::RECT dest = destRect != nullptr ? *destRect : win::RECT{0, 0, Width(), Height()};
    const win::RECT src =
        sourceRect != nullptr ? *sourceRect : win::RECT{0, 0, from->width_, from->height_};
    if (Inverted(dest) || Inverted(src)) return DDERR_INVALIDPARAMS;
    return Copy(Span{dest.left, dest.right}, Span{dest.top, dest.bottom}, *from,
                Span{src.left, src.right}, Span{src.top, src.bottom});
}

HRESULT SoftwareSurface::BltFast(int x, int y, IDirectDrawSurface7* source,
                                 const win::RECT* sourceRect, DWORD) {
    if (source == nullptr) return DDERR_INVALIDPARAMS;
    auto* from = dynamic_cast<SoftwareSurface*>(source);
    if (from == nullptr) return DDERR_INVALIDPARAMS;
    if (from->kind_ == Kind::Primary) return DDERR_UNSUPPORTED;
    const win::RECT src =
        sourceRect != nullptr ? *sourceRect : win::RECT{0, 0, from->width_, from->height_};
    if (Inverted(src)) return DDERR_INVALIDPARAMS;
    // Computed in 64 bits so x + width cannot overflow an int. For example, x = INT_MAX - 1 with
    // width 10 still gives a span, and Copy clips it.
    const std::int64_t width = std::int64_t{src.right} - src.left;
    const std::int64_t height = std::int64_t{src.bottom} - src.top;
    return Copy(Span{x, x + width}, Span{y, y + height}, *from, Span{src.left, src.right},
                Span{src.top, src.bottom});
}

HRESULT SoftwareSurface::Fill(const win::RECT* destRect, const DDBLTFX* fx) {
    if (fx == nullptr || fx->dwSize != kBltFxSize) return DDERR_INVALIDPARAMS;
    win::HWND window = 0;
    const win::RECT drawable = DrawableArea(&window);
    win::RECT dest;
    if (destRect != nullptr) {
        if (Inverted(*destRect)) return DDERR_INVALIDPARAMS;
        dest = *destRect;
    } else {
        // With no rectangle given, a primary surface fills its drawable area (screen coordinates,
        // limited to the clipper window). An off-screen surface fills itself whole.
        dest = kind_ == Kind::Primary ? drawable : win::RECT{0, 0, width_, height_};
    }
    const win::RECT area = Intersect(dest, drawable);
    // A fill clipped to nothing succeeds and takes no new stamp.
    if (Empty(area)) return DD_OK;
    // dwFillColor is stored as given: it is already a 0x00RRGGBB pixel, with no COLORREF
    // conversion.
    const std::uint32_t colour = fx->dwFillColor;
    const auto width = static_cast<std::size_t>(area.Width());
    if (kind_ == Kind::Offscreen) {
        // Every row of the area lies inside [0, height_) because the area was clipped to
        // DrawableArea, so Row is not null.
        for (int y = area.top; y < area.bottom; ++y) std::fill_n(Row(y) + area.left, width, colour);
    } else {
        // The screen takes whole blocks, so the colour is laid out in scratch_ with a stride of
        // one area row.
        scratch_.assign(width * static_cast<std::size_t>(area.Height()), colour);
        Present(window, area, scratch_.data(), static_cast<std::int64_t>(width));
    }
    version_ = NextVersion();
    return DD_OK;
}

HRESULT SoftwareSurface::Copy(Span destX, Span destY, SoftwareSurface& source, Span sourceX,
                              Span sourceY) {
    if (destX.end <= destX.begin || destY.end <= destY.begin || sourceX.end <= sourceX.begin ||
        sourceY.end <= sourceY.begin) {
        return DD_OK;
    }
    win::HWND window = 0;
    const win::RECT drawable = DrawableArea(&window);
    if (Empty(drawable)) return DD_OK;
    // An empty source has nothing to read, so the copy succeeds without drawing.
    if (source.kind_ == Kind::Offscreen && source.pixels_ == nullptr) return DD_OK;
    Axis columns{destX, sourceX};
    Axis rows{destY, sourceY};
    if (!columns.Clip(drawable.left, drawable.right, source.width_) ||
        !rows.Clip(drawable.top, drawable.bottom, source.height_)) {
        return DD_OK;
    }
    const std::int64_t sourceLeft = columns.SourceOf(columns.first);
    // The source columns read are exactly [sourceLeft, sourceRight), because the mapping never
    // decreases. Example: dest [0,4) from source [0,2) gives sourceLeft 0 and sourceRight
    // SourceOf(3) + 1 = 2. The rows work the same way.
    const std::int64_t sourceRight = columns.SourceOf(columns.last - 1) + 1;
    const std::int64_t sourceTop = rows.SourceOf(rows.first);
    const std::int64_t sourceBottom = rows.SourceOf(rows.last - 1) + 1;
    const auto count = static_cast<std::size_t>(columns.last - columns.first);

    // A copy within one surface reads from a snapshot of the pixels it needs, so that no pixel
    // is read after it has been overwritten.
    std::vector<std::uint32_t> snapshot;
    SourceView view{source.pixels_.get(), source.width_, 0, 0};
    if (&source == this) {
        const auto snapWidth = static_cast<std::size_t>(sourceRight - sourceLeft);
        snapshot.resize(snapWidth * static_cast<std::size_t>(sourceBottom - sourceTop));
        for (std::int64_t y = sourceTop; y < sourceBottom; ++y) {
            std::memcpy(snapshot.data() + (y - sourceTop) * static_cast<std::int64_t>(snapWidth),
                        view.At(sourceLeft, y), snapWidth * sizeof(std::uint32_t));
        }
        // The snapshot's first value is source pixel (sourceLeft, sourceTop). Rebasing the view
        // there makes At(x, y) keep addressing the same source pixel.
        view = SourceView{snapshot.data(), static_cast<std::int64_t>(snapWidth), sourceLeft,
                          sourceTop};
    }

    // The source column of every written destination column, worked out once per copy and
    // counted from the first column read.
    const bool scaled = columns.Scaled();
    if (scaled) {
        // The offsets count from sourceLeft, matching `in` in composeRow, which points at that
        // column of the source row.
        columns_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            columns_[i] =
                columns.SourceOf(columns.first + static_cast<std::int64_t>(i)) - sourceLeft;
        }
    }
    auto composeRow = [&](std::uint32_t* out, std::int64_t sourceRow) {
        const std::uint32_t* in = view.At(sourceLeft, sourceRow);
        if (!scaled) {
            std::memcpy(out, in, count * sizeof(std::uint32_t));
            return;
        }
        const std::int64_t* column = columns_.data();
        for (std::size_t i = 0; i < count; ++i) out[i] = in[column[i]];
    };

    if (kind_ == Kind::Offscreen) {
        for (std::int64_t y = rows.first; y < rows.last; ++y) {
            // The rows and columns were clipped to DrawableArea, which for an off-screen surface
            // is [0, width_) x [0, height_). The row pointer is therefore valid and the casts to
            // int are in range.
            composeRow(Row(static_cast<int>(y)) + columns.first, rows.SourceOf(y));
        }
    } else {
        // For the primary surface the drawable area is in screen coordinates, so this area is too,
        // as ShowPixels expects.
        const win::RECT area{static_cast<int>(columns.first), static_cast<int>(rows.first),
                             static_cast<int>(columns.last), static_cast<int>(rows.last)};
        if (!scaled && !rows.Scaled() && snapshot.empty()) {
            // A 1:1 copy shows the source's own rows; nothing is composed.
            Present(window, area, view.At(sourceLeft, sourceTop), view.stride);
        } else {
            // A scaled copy cannot hand over source rows directly. The rows are composed into
            // scratch_ first and shown with a stride of one written row.
            scratch_.resize(count * static_cast<std::size_t>(rows.last - rows.first));
            for (std::int64_t y = rows.first; y < rows.last; ++y) {
                composeRow(scratch_.data() + (y - rows.first) * static_cast<std::int64_t>(count),
                           rows.SourceOf(y));
            }
            Present(window, area, scratch_.data(), static_cast<std::int64_t>(count));
        }
    }
    // The stamp is taken only when something was written. Every earlier return leaves the version
    // unchanged.
    version_ = NextVersion();
    return DD_OK;
}

void SoftwareSurface::Present(win::HWND window, const win::RECT& area, const std::uint32_t* pixels,
                              std::int64_t stride) {
    // Off-screen surfaces have no screen, so they show nothing here. The stride is narrowed to the
    // int that ShowPixels takes.
    if (screen_ != nullptr) screen_->ShowPixels(window, area, pixels, static_cast<int>(stride));
}

}  // namespace ddraw
