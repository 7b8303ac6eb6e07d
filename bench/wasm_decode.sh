#!/usr/bin/env bash
# The web module's decode of a 4096 x 4096 paletted picture in WebAssembly (under Node), next to
# the same decode compiled natively, measured in the same run.
#
#   bench/wasm_decode.sh [BUILD_DIR] [WEB_BUILD_DIR] [RUNS]   (defaults: build/, build-web/, 9)
#
# BUILD_DIR is a Release build with QUORVEX_BENCH on (make bench makes one); WEB_BUILD_DIR holds
# the module made by `make web`. Both decodes produce what the module's decode gives (red, green,
# blue and alpha of every pixel, and the indices); the WebAssembly figure also holds copying the
# file into module memory and the pixels out of it. Each figure is the median of RUNS, after a
# first run that is not counted.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-}
WEB_BUILD=${2:-$ROOT/build-web}
RUNS=${3:-9}
NAME=wasm-decode-bench
# shellcheck source=bench/release_build.sh
source "$ROOT/bench/release_build.sh"

MODULE="$WEB_BUILD/quorvex-til.js"
if [ ! -f "$MODULE" ]; then
    echo "wasm decode: skipped, no module at $MODULE (make web builds it)"
    exit 0
fi
cmake --build "$BUILD" --target web_decode_native -j "$(nproc)" >/dev/null

"$BUILD/tilgen" --paletted 4096 4096 "$WORK/big.til" >/dev/null
WASM_NS=$(node "$ROOT/bench/wasm_decode.mjs" "$MODULE" "$WORK/big.til" "$RUNS")
NATIVE_NS=$("$BUILD/bench/web_decode_native" "$WORK/big.til" "$RUNS")
RATIO=$(ratio "$WASM_NS" "$NATIVE_NS")

echo "wasm decode, 4096 x 4096 paletted (median of $RUNS):"
echo "  native:               $(seconds "$NATIVE_NS") s"
echo "  wasm (Node $(node --version)):  $(seconds "$WASM_NS") s   (/ native: $RATIO, goal <= 1.3: $(at_most "$WASM_NS" "$NATIVE_NS" 1.3))"
