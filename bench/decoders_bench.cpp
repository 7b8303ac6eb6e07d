// Each decoder on a 2048 x 2048 picture, next to a memcpy of the surface bytes it writes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "display/til_surface_sink.h"
#include "til/decoders.h"

namespace {

// 2048 x 2048 = 4194304 pixels per decode.
constexpr int kSide = 2048;

// Setup stays outside the timed loop: the picture file and its header are read once, so each
// iteration times the decode alone.
void DecodeBench(benchmark::State& state, BenchKind kind) {
    TilImage image;
    OpenBenchPicture(image, BenchPicture(kind, kSide, kSide));
    ScreenlessDisplay display;
    NoProgress progress;
    // A new sink is built each iteration, so its construction is timed with the decode, as each
    // decode in the viewer starts afresh.
    for (auto _ : state) {
        // The viewer's sink: the decoder draws on a surface that keeps its pixels.
        TilSurfaceSink sink(display.state);
        Status ok;
        switch (kind) {
            case BenchKind::Paletted8:
                ok = DecodePaletted8(image, sink, progress);
                break;
            case BenchKind::Direct16:
                ok = DecodeDirect16(image, sink, progress);
                break;
            case BenchKind::RowsOwnPalette:
                ok = DecodeRowsOwnPalette(image, sink, progress, RowAlign::Offset);
                break;
            case BenchKind::RowsSplPalette:
                ok = DecodeRowsSplPalette(image, sink, progress, RowAlign::Offset);
                break;
        }
        // A failed decode marks the benchmark as skipped with this message, and its timings are
        // not reported.
        if (!ok) state.SkipWithError("decode failed");
    }
    // Items are pixels: iterations times 4194304.
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    // Four bytes per pixel, the size of a 32-bit surface pixel, so the rate compares directly with
    // the memcpy yardstick.
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}

// The yardstick: copying the bytes of a 2048 x 2048 surface.
void BM_MemcpySurface2048(benchmark::State& state) {
    // 4194304 32-bit words, 16 MiB, the same byte count DecodeBench reports.
    std::vector<std::uint32_t> from(static_cast<std::size_t>(kSide) * kSide, 0x123456);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        // DoNotOptimize and ClobberMemory keep the compiler from dropping a copy whose result is
        // never read.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}

}  // namespace

// Registered first, so the yardstick runs and prints above the decoders.
BENCHMARK(BM_MemcpySurface2048)->Unit(benchmark::kMillisecond);
// BENCHMARK_CAPTURE passes the kind as DecodeBench's extra argument and names the run
// DecodeBench/Paletted8.
BENCHMARK_CAPTURE(DecodeBench, Paletted8, BenchKind::Paletted8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, Direct16, BenchKind::Direct16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, RowsOwnPalette, BenchKind::RowsOwnPalette)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, RowsSplPalette, BenchKind::RowsSplPalette)
    ->Unit(benchmark::kMillisecond);
