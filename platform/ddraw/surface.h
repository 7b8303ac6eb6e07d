// The software surface behind IDirectDrawSurface7.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ddraw/ddraw.h"

namespace ddraw {

class SoftwareClipper;
class SoftwareSurface;

namespace detail {

// One side of a rectangle, [begin, end), in 64 bits so that no sum of two int coordinates
// overflows.
struct Span {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

}  // namespace detail

// A surface of 32-bit pixels 0x00RRGGBB. The primary surface has no pixels of its own: it is the
// screen, and what is drawn on it is handed to the Screen clipped to the screen and to the window
// of its clipper.
class SoftwareSurface final : public IDirectDrawSurface7 {
  public:
    enum class Kind { Primary, Offscreen };

    // Makes a surface or says why not. `caps` is kept as asked. Off-screen pixels start at 0.
    static HRESULT Create(Kind kind, int width, int height, DWORD caps, Screen* screen,
                          SoftwareSurface** surface);

    // IDirectDrawSurface7
    DWORD AddRef() override;
    DWORD Release() override;
    HRESULT Blt(const win::RECT* destRect, IDirectDrawSurface7* source, const win::RECT* sourceRect,
                DWORD flags, const DDBLTFX* fx) override;
    HRESULT BltFast(int x, int y, IDirectDrawSurface7* source, const win::RECT* sourceRect,
                    DWORD flags) override;
    HRESULT IsLost() override;
    HRESULT Restore() override;
    HRESULT GetDC(DeviceContext** dc) override;
    HRESULT ReleaseDC(DeviceContext* dc) override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override;
    int Width() const override;
    int Height() const override;
    DWORD Caps() const override { return caps_; }
    std::uint32_t* Row(int y) override;
    const std::uint32_t* Row(int y) const override;
    std::uint64_t Version() const override { return version_; }

  private:
    struct FreeDeleter {
        void operator()(std::uint32_t* p) const { std::free(p); }
    };

    // Where pixels of a copy come from: rows of `stride` values, `origin` holding source pixel
    // (x0, y0).
    struct SourceView {
        const std::uint32_t* origin = nullptr;
        std::int64_t stride = 0;
        std::int64_t x0 = 0;
        std::int64_t y0 = 0;
        const std::uint32_t* At(std::int64_t x, std::int64_t y) const {
            return origin + (y - y0) * stride + (x - x0);
        }
    };

    // The device context handed out by GetDC: it draws straight into the surface's pixels.
    class Context final : public DeviceContext {
      public:
        explicit Context(SoftwareSurface& surface) : surface_(surface) {}
        void SetPixel(int x, int y, win::COLORREF colour) override;
        std::uint32_t* Row(int y) override { return surface_.Row(y); }
        int Width() const override { return surface_.width_; }
        int Height() const override { return surface_.height_; }

      private:
        SoftwareSurface& surface_;
    };

    SoftwareSurface(Kind kind, int width, int height, DWORD caps, Screen* screen,
                    std::uint32_t* pixels);
    // Only Release ends a surface.
    ~SoftwareSurface() override;

    // The rectangle (in this surface's coordinates; screen coordinates for the primary surface)
    // that drawing on this surface may touch, and the window it is shown in (primary only).
    win::RECT DrawableArea(win::HWND* window) const;
    HRESULT Fill(const win::RECT* destRect, const DDBLTFX* fx);
    HRESULT Copy(detail::Span destX, detail::Span destY, SoftwareSurface& source,
                 detail::Span sourceX, detail::Span sourceY);
    void Present(win::HWND window, const win::RECT& area, const std::uint32_t* pixels,
                 std::int64_t stride);

    std::atomic<DWORD> references_{1};
    Kind kind_;
    int width_;
    int height_;
    DWORD caps_;
    Screen* screen_;  // primary only
    std::unique_ptr<std::uint32_t, FreeDeleter> pixels_;
    SoftwareClipper* clipper_ = nullptr;  // one reference held while attached
    Context context_{*this};
    bool dcOut_ = false;
    std::uint64_t version_ = NextVersion();
    // Reused from copy to copy: the source column of each destination column, and the pixels
    // composed for the screen.
    std::vector<std::int64_t> columns_;
    std::vector<std::uint32_t> scratch_;
};

}  // namespace ddraw
