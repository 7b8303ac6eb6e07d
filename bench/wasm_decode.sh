#!/usr/bin/env bash
# The web module's decode of a 4096 x 4096 paletted picture in WebAssembly (under Node), next to
# the same decode compiled natively, measured in the same run; then a 26-byte file that claims
# 8192 x 8192 pixels (the largest picture the module takes) through the module's toTga and decode,
# next to tilconv -f tga on the same file.
#
#   bench/wasm_decode.sh [BUILD_DIR] [WEB_BUILD_DIR] [RUNS] [LARGE_RUNS]
#   (defaults: build/, build-web/, 9, 3)
#
# BUILD_DIR is a Release build with QUORVEX_BENCH on (make bench makes one); WEB_BUILD_DIR holds
# the module made by `make web`. Both decodes produce the same pixels (red, green, blue and alpha
# of every pixel, and the indices) in their own memory, and the WebAssembly one also copies the
# file into module memory: that is decodeView, what the goal is set on. decode, which copies the
# pixels out into arrays of the caller's own, is printed beside it. Each figure is the median of
# RUNS, after a first run that is not counted.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-}
WEB_BUILD=${2:-$ROOT/build-web}
RUNS=${3:-9}
LARGE_RUNS=${4:-3}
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
NATIVE_NS=$("$BUILD/bench/web_decode_native" "$WORK/big.til" "$RUNS")
{ read -r VIEW_NS; read -r COPY_NS; read -r _; } < <(node "$ROOT/bench/wasm_decode.mjs" "$MODULE" "$WORK/big.til" "$RUNS")

echo "wasm decode, 4096 x 4096 paletted (median of $RUNS, Node $(node --version)):"
echo "  native decode:                $(seconds "$NATIVE_NS") s"
echo "  wasm decodeView:              $(seconds "$VIEW_NS") s   (/ native: $(ratio "$VIEW_NS" "$NATIVE_NS"), goal <= 1.3: $(at_most "$VIEW_NS" "$NATIVE_NS" 1.3))"
echo "  wasm decode (arrays copied):  $(seconds "$COPY_NS") s   (/ native: $(ratio "$COPY_NS" "$NATIVE_NS"))"

# The header of an 8192 x 8192 paletted picture and nothing else: every pixel reads as index 0.
"$BUILD/tilgen" --paletted 8192 8192 "$WORK/large.til" >/dev/null
head -c 26 "$WORK/large.til" >"$WORK/claims.til"
rm "$WORK/large.til"
tilconv_tga() { took "$BUILD/tilconv" -q -o "$WORK/out" -f tga "$WORK/claims.til"; }
TILCONV_NS=$(for _ in $(seq "$LARGE_RUNS"); do tilconv_tga; done | median)
{ read -r _; read -r LARGE_COPY_NS; read -r LARGE_TGA_NS; } < <(node "$ROOT/bench/wasm_decode.mjs" "$MODULE" "$WORK/claims.til" "$LARGE_RUNS")
echo "wasm at the cap, a 26-byte file claiming 8192 x 8192 (median of $LARGE_RUNS):"
echo "  tilconv -f tga:               $(seconds "$TILCONV_NS") s"
echo "  wasm toTga:                   $(seconds "$LARGE_TGA_NS") s   (/ tilconv: $(ratio "$LARGE_TGA_NS" "$TILCONV_NS"), goal <= 2: $(at_most "$LARGE_TGA_NS" "$TILCONV_NS" 2))"
echo "  wasm decode:                  $(seconds "$LARGE_COPY_NS") s   (/ tilconv: $(ratio "$LARGE_COPY_NS" "$TILCONV_NS"), goal <= 2: $(at_most "$LARGE_COPY_NS" "$TILCONV_NS" 2))"
