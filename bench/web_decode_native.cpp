// The web module's decode (web/module/web_codec.h) compiled natively: the yardstick that
// bench/wasm_decode.sh sets the same decode in WebAssembly against.
//
//   web_decode_native FILE RUNS     prints the median nanoseconds of RUNS decodes of FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "web/module/web_codec.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: web_decode_native FILE RUNS\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const int runs = std::max(1, std::atoi(argv[2]));
    std::vector<long long> took;
    for (int i = 0; i < runs + 1; ++i) {
        const auto start = std::chrono::steady_clock::now();
        WebPicture picture;
        if (Status decoded = WebDecode({bytes.data(), bytes.size()}, {}, &picture); !decoded) {
            std::fprintf(stderr, "web_decode_native: %s\n", decoded.reason().c_str());
            return 1;
        }
        const auto end = std::chrono::steady_clock::now();
        // The first run warms the allocator and the caches, as the module's first run does.
        if (i > 0) {
            took.push_back(
                std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count());
        }
    }
    std::sort(took.begin(), took.end());
    std::printf("%lld\n", took[took.size() / 2]);
    return 0;
}
