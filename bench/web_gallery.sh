#!/usr/bin/env bash
# The web edition's gallery against what the browser allows, on the bench folder of
# bench/tilconv_batch.sh (2000 small files, 96 x 64, type 1 sub 1, a few pictures of tilgen's
# landscape):
#
#   bench/web_gallery.sh [BUILD_DIR] [WEB_BUILD] [RUNS]     (defaults: build/, build-web/, 5)
#
# Printed from one run of the script, each figure beside its yardstick measured in the same run:
# - every tile drawn: the page in Debian's Chromium, the time from the folder picker handing the
#   files over until every tile's thumbnail is made (in the page's decoding workers) and the tiles
#   in sight are drawn; against Chromium's bare read of the same picked files (a bare page of the
#   same origin whose workers only read them: nothing decoded, nothing drawn). Goal: at most 1.2x
#   the bare read.
# - the first screen of tiles: from the pick until every tile in sight shows its thumbnail. Goal:
#   at most 0.3 s.
# - tilconv -r -f png converting the same folder into a fresh folder (every core, as a user runs
#   it), the figure the desktop gives.
# - the page's peak memory (its renderer's resident set) for the folder and for a folder of 20000
#   such files. Goal: the larger folder at most 1.5x the smaller.
# Times are medians of RUNS runs, each tilconv run followed by a page run (which then makes the
# bare read in the same browser); the peak memory of the 2000 files is the largest of those runs,
# that of 20000 files one more run. Beside them, from the same runs, the processor time of the
# page's run in the browser process and in the renderer. The load average is printed beside them:
# on a machine that other work keeps busy the figures say little.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-}
WEB_BUILD=${2:-$ROOT/build-web}
RUNS=${3:-5}
NAME=web-gallery
# shellcheck source=bench/release_build.sh
source "$ROOT/bench/release_build.sh"
TILCONV="$BUILD/tilconv"

if [ ! -f "$WEB_BUILD/quorvex-til.wasm" ] || [ ! -f "$WEB_BUILD/index.html" ]; then
    echo "web gallery: skipped, $WEB_BUILD holds no web build (make web)"
    exit 0
fi

COUNT=2000
LARGE=20000
for k in 0 1 2 3 4 5 6 7; do
    "$BUILD/tilgen" --paletted $((96 + k)) 64 "$WORK/seed$k.til" >/dev/null
done
# The folders, the files copies of the seeds in turn.
python3 -c 'import shutil, sys, os
work, count, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
os.makedirs(f"{work}/{folder}")
for i in range(count):
    shutil.copyfile(f"{work}/seed{i % 8}.til", f"{work}/{folder}/s{i:05d}.til")' "$WORK" "$COUNT" small
python3 -c 'import os, sys
work, count = sys.argv[1], int(sys.argv[2])
os.makedirs(f"{work}/large")
for i in range(count):
    os.link(f"{work}/seed{i % 8}.til", f"{work}/large/s{i:05d}.til")' "$WORK" "$LARGE"

folder_png() { rm -rf "$WORK/png"; took "$TILCONV" -q -r -f png -o "$WORK/png" "$WORK/small"; }
folder_png >/dev/null
[ "$(find "$WORK/png" -name '*.png' | wc -l)" -eq "$COUNT" ] || { echo "tilconv did not write $COUNT files" >&2; exit 1; }
# One page run (a fresh browser): prints its nanoseconds, keeps its peak memory and the figures
# of what bounds it (the bare read, the processor time; see web_gallery.mjs) in RUNS_FILE.
RUNS_FILE="$WORK/runs"
page_run() {
    local line
    line=$(node "$ROOT/bench/web_gallery.mjs" "$WEB_BUILD" "$WORK/small" 1)
    echo "$line" >>"$RUNS_FILE"
    awk -v ms="${line%% *}" 'BEGIN { printf "%.0f", ms * 1e6 }'
}
# The median of field $1 of the page runs' lines, in seconds.
run_median() { awk -v f="$1" '{ print $f / 1000 }' "$RUNS_FILE" | median; }
# Each tilconv run is followed by a page run, so that a busy moment of the machine (other builds
# on the same cores) falls on both alike; the ratio is that of the medians.
LOAD_BEFORE=$(cut -d' ' -f1 /proc/loadavg)
paired_medians "$RUNS" folder_png page_run
TILCONV_NS=$MEDIAN_A
PAGE_NS=$MEDIAN_B
# tilconv's processor time (every thread, user and system), after the timed runs: the budget the
# page's processor time compares with, which depends far less on other work than the clock does.
tilconv_cpu_ms() {
    rm -rf "$WORK/png"
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(round((usage.ru_utime + usage.ru_stime) * 1000))' "$TILCONV" -q -r -f png -o "$WORK/png" "$WORK/small"
}
TILCONV_CPU_S=$(for _ in 1 2 3; do tilconv_cpu_ms; done | median | awk '{ printf "%.3f", $1 / 1000 }')
PEAK_KB=$(awk '{ print $2 }' "$RUNS_FILE" | sort -n | tail -1)
READ_NS=$(awk -v s="$(run_median 3)" 'BEGIN { printf "%.0f", s * 1e9 }')
FIRST_NS=$(awk -v s="$(run_median 7)" 'BEGIN { printf "%.0f", s * 1e9 }')
# The larger folder: one page run, for its peak memory.
LARGE_LINE=$(node "$ROOT/bench/web_gallery.mjs" "$WEB_BUILD" "$WORK/large" 1 gallery-only)
LARGE_PEAK_KB=$(echo "$LARGE_LINE" | awk '{ print $2 }')
LOAD_AFTER=$(cut -d' ' -f1 /proc/loadavg)
mb() { awk -v kb="$1" 'BEGIN { printf "%.0f", kb / 1024 }'; }

echo
echo "$COUNT small files (96 x 64, type 1 sub 1) in the web gallery, medians of $RUNS paired runs (load average $LOAD_BEFORE, then $LOAD_AFTER, on $(nproc) cores):"
echo "  Chromium's bare read of the picked files (nothing decoded or drawn): $(seconds "$READ_NS") s"
echo "  every tile drawn:        $(seconds "$PAGE_NS") s   page / bare read: $(ratio "$PAGE_NS" "$READ_NS")   (goal: at most 1.2) $(at_most "$PAGE_NS" "$READ_NS" 1.2)"
echo "  first screen of tiles:   $(seconds "$FIRST_NS") s after the pick   (goal: at most 0.300 s) $(at_most "$FIRST_NS" 300000000 1.0)"
echo "  tilconv -r -f png:       $(seconds "$TILCONV_NS") s   page / tilconv: $(ratio "$PAGE_NS" "$TILCONV_NS")"
echo "  page's peak memory:      $(mb "$PEAK_KB") MB for $COUNT files, $(mb "$LARGE_PEAK_KB") MB for $LARGE files (renderer resident set)   $LARGE / $COUNT: $(ratio "$LARGE_PEAK_KB" "$PEAK_KB")   (goal: at most 1.5) $(at_most "$LARGE_PEAK_KB" "$PEAK_KB" 1.5)"
echo "  processor time of the gallery's run: browser process $(run_median 4 | xargs printf '%.3f') s (its I/O thread $(run_median 5 | xargs printf '%.3f') s), renderer (page and workers) $(run_median 6 | xargs printf '%.3f') s; tilconv's: $TILCONV_CPU_S s"
echo "  ($LARGE files: every tile drawn in $(echo "$LARGE_LINE" | awk '{ printf "%.3f", $1 / 1000 }') s, first screen $(echo "$LARGE_LINE" | awk '{ printf "%.3f", $7 / 1000 }') s)"
