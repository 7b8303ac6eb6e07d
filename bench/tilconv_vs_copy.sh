#!/usr/bin/env bash
# How long tilconv takes to convert a big picture, next to copying a file of the same size as its
# output on the same disk.
#
#   bench/tilconv_vs_copy.sh [BUILD_DIR] [RUNS]     (defaults: build/ of the repository, 5)
#
# The build folder should hold a Release build (it is configured as one when it does not exist
# yet). The script builds tilconv and tilgen there, has tilgen make a 4096 x 4096 type-1 file of
# 8-bit indices with its palette inside, converts it to TGA, and copies a file of the output's
# size. Every timing is the best of RUNS.
#
# tilconv writes a temporary file and renames it over the old output (so a failed conversion
# never destroys a file); like a plain cp it leaves the data in the page cache, unless --sync
# asks for it to be on the disk when tilconv ends. So the copy is timed twice: cp alone (next to
# tilconv), and cp followed by flushing the copy to the disk (sync FILE, next to tilconv --sync).
#
# Most of tilconv's own time goes into the first touch of the fresh memory of the picture's
# surface and buffers (some 130 MB here). On a kernel whose transparent huge pages are left to
# madvise, glibc's malloc asks for them only when told so (GLIBC_TUNABLES=glibc.malloc.hugetlb=1),
# so the conversion is timed that way too.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-}
RUNS=${2:-5}
NAME=tilconv-bench
# shellcheck source=bench/release_build.sh
source "$ROOT/bench/release_build.sh"

# The picture: tilgen's landscape drawn at 4096 x 4096 (type 1, 8-bit indices, palette inside).
"$BUILD/tilgen" --paletted 4096 4096 "$WORK/big.til" >/dev/null

# Seconds, with nanoseconds, of the fastest of RUNS runs of a command.
best_of() {
    local best="" start end took
    for _ in $(seq "$RUNS"); do
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        took=$((end - start))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}

convert() { "$BUILD/tilconv" -q -j 1 -o "$WORK/out" "$WORK/big.til"; }
convert_sync() { "$BUILD/tilconv" -q -j 1 --sync -o "$WORK/out" "$WORK/big.til"; }
convert_huge_pages() {
    GLIBC_TUNABLES=glibc.malloc.hugetlb=1 "$BUILD/tilconv" -q -j 1 -o "$WORK/out" "$WORK/big.til"
}
convert
OUTPUT="$WORK/out/big.tga"
SIZE=$(stat -c %s "$OUTPUT")
# A source of the output's size that is not the output itself.
head -c "$SIZE" /dev/urandom >"$WORK/same_size.bin"
copy() { cp "$WORK/same_size.bin" "$WORK/copy.bin"; }
copy_durable() { cp "$WORK/same_size.bin" "$WORK/copy.bin" && sync "$WORK/copy.bin"; }

CONVERT_NS=$(best_of convert)
SYNC_NS=$(best_of convert_sync)
HUGE_NS=$(best_of convert_huge_pages)
COPY_NS=$(best_of copy)
DURABLE_NS=$(best_of copy_durable)


echo "build:                  $BUILD ($TYPE)"
echo "input:                  4096 x 4096, type 1 sub 1, $(stat -c %s "$WORK/big.til") bytes"
echo "output:                 big.tga, $SIZE bytes"
echo "runs:                   best of $RUNS"
echo "huge pages:             $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)"
echo "cp:                     $(seconds "$COPY_NS") s"
echo "cp + sync of the copy:  $(seconds "$DURABLE_NS") s"
echo "tilconv:                $(seconds "$CONVERT_NS") s   (/ cp: $(ratio "$CONVERT_NS" "$COPY_NS"), / cp + sync: $(ratio "$CONVERT_NS" "$DURABLE_NS"))"
echo "tilconv --sync:         $(seconds "$SYNC_NS") s   (/ cp + sync: $(ratio "$SYNC_NS" "$DURABLE_NS"))"
echo "tilconv, huge pages:    $(seconds "$HUGE_NS") s   (/ cp: $(ratio "$HUGE_NS" "$COPY_NS"), / cp + sync: $(ratio "$HUGE_NS" "$DURABLE_NS"))"
