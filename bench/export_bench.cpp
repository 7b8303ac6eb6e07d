// WriteTga of a 2048 x 2048 picture, next to a memcpy of the bytes it writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "export/picture_source.h"
#include "export/tga_writer.h"
#include "til/decoders.h"

namespace {

constexpr int kSide = 2048;
// An 18-byte TGA header plus 3 bytes for each of 4194304 pixels: 12582930 bytes.
constexpr std::int64_t kTgaBytes = 18 + std::int64_t{3} * kSide * kSide;

// Decodes once before the loop with a sink that keeps nothing, leaving the image's buffers for the
// writer; each iteration rewrites the same file.
void BM_WriteTga(benchmark::State& state) {
    TilImage image;
    OpenBenchPicture(image, BenchPicture(BenchKind::Paletted8, kSide, kSide));
    NoPixelSink sink;
    NoProgress progress;
    if (!DecodePaletted8(image, sink, progress)) state.SkipWithError("decode failed");
    // The process id in the name keeps runs of separate processes from writing one file.
    std::string out = "/tmp/quorvex-bench-" + std::to_string(getpid()) + ".tga";
    for (auto _ : state) {
        if (!WriteTgaFile(out.c_str(), image, &progress).ok()) {
            state.SkipWithError("write failed");
        }
    }
    // The output is removed once, after the timed loop.
    unlink(out.c_str());
    state.SetBytesProcessed(state.iterations() * kTgaBytes);
}

// The conversion alone, into memory.
void BM_ConvertToBgr(benchmark::State& state) {
    TilImage image;
    OpenBenchPicture(image, BenchPicture(BenchKind::Paletted8, kSide, kSide));
    NoPixelSink sink;
    NoProgress progress;
    if (!DecodePaletted8(image, sink, progress)) state.SkipWithError("decode failed");
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        (void)ConvertToBgr(image, out, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    // Counted as the whole TGA size so the three rates line up.
    state.SetBytesProcessed(state.iterations() * kTgaBytes);
}

void BM_MemcpyTgaBytes(benchmark::State& state) {
    // 12582930 bytes of value 7; only the size matters to the copy.
    std::vector<std::uint8_t> from(static_cast<std::size_t>(kTgaBytes), 7);
    std::vector<std::uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kTgaBytes);
}

}  // namespace

BENCHMARK(BM_MemcpyTgaBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToBgr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteTga)->Unit(benchmark::kMillisecond);
