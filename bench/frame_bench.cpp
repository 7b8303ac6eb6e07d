// One PresentFrame with a 1024 x 768 picture loaded (shown scaled, as every picture 600 pixels wide
// or wider is) and with a 2000 x 1500 one, on the scripted window; each next to a memcpy of the
// picture's surface bytes. "Idle" repeats the frame with nothing changed, as the timers do while
// the viewer waits; "Changed" marks the picture as redrawn before every frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "display/frame.h"
#include "display/til_surface_sink.h"
#include "platform/window/resources.h"
#include "support/scripted/scripted_platform.h"
#include "til/decoders.h"
#include "ui/resource_ids.h"
#include "ui/resources.h"
#include "viewer/decode_status.h"

namespace {

struct NullTarget : win::MessageTarget {
    void OnAttach(win::HWND) override {}
    win::LRESULT WindowProc(win::UINT, win::WPARAM, win::LPARAM) override { return 0; }
};

struct FrameRig {
    win::ScriptedPlatform platform{ViewerResources()};
    NullTarget target;
    TilImage image;
    DisplayState display;

    FrameRig(int width, int height) {
        win::HWND window = platform.CreateDialogWindow(
            *ViewerResources().FindDialogTemplate(ids::kViewerDialog), 0, &target);
        display.mainWindow = window;
        display.screen = &platform;
        display.windows = &platform;
        InitDirectDraw(display, window);
        CreateMainSurfaces(display, 900, 900);
        OpenBenchPicture(image, BenchPicture(BenchKind::Paletted8, width, height));
        NoProgress progress;
        TilSurfaceSink sink(display);
        display.loaded = ShowDecodeStatus(display, DecodePaletted8(image, sink, progress));
    }
    ~FrameRig() {
        ReleaseImageSurface(display);
        ReleaseDirectDraw(display);
    }
};

void FrameBench(benchmark::State& state, int width, int height, bool changed) {
    FrameRig rig(width, height);
    if (rig.display.loaded != 1) state.SkipWithError("decode failed");
    for (auto _ : state) {
        if (changed) {
            // A drawing context taken and given back counts as a change of the picture.
            ddraw::DeviceContext* dc = nullptr;
            rig.display.tilSurface->GetDC(&dc);
            rig.display.tilSurface->ReleaseDC(dc);
        }
        PresentFrame(rig.display, rig.image);
    }
    state.SetBytesProcessed(state.iterations() * width * height * 4);
}

void MemcpyBench(benchmark::State& state, int width, int height) {
    std::vector<std::uint32_t> from(static_cast<std::size_t>(width) * height, 0x445566);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * width * height * 4);
}

}  // namespace

BENCHMARK_CAPTURE(MemcpyBench, Picture1024x768, 1024, 768)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FrameBench, Changed1024x768, 1024, 768, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FrameBench, Idle1024x768, 1024, 768, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MemcpyBench, Picture2000x1500, 2000, 1500)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FrameBench, Changed2000x1500, 2000, 1500, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FrameBench, Idle2000x1500, 2000, 1500, false)->Unit(benchmark::kMicrosecond);
