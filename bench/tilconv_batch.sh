#!/usr/bin/env bash
# tilconv on the work a modder has: a game's worth of small sprites, and one big picture, each
# next to its yardsticks measured in the same run.
#
#   bench/tilconv_batch.sh [BUILD_DIR] [RUNS]     (defaults: build/ of the repository, 7)
#
# 1. 2000 small files (96 x 64, type 1 sub 1: 8-bit indices with the palette inside), converted to
#    TGA by one tilconv run, next to
#    - cp of the 2000 outputs into a fresh folder (goal: tilconv at most 2x), and
#    - one Python process with Pillow (Debian's python3-pil) converting the same pictures, saved
#      beforehand as 8-bit paletted BMP files, into 24-bit TGA files (goal: tilconv at least 3x
#      faster). Both write 2000 new files into a fresh folder; the Python figure includes the
#      start of the interpreter, as tilconv's includes its own start.
# 2. One 4096 x 4096 picture of the same kind converted to TGA, next to cp of its output
#    (goal: at most 1.5x). Both replace the file they wrote the run before.
# 3. The 2000 small files exported as PNG, and those PNG files imported again against their
#    originals (-f til --like-dir), each by one tilconv run (goal: the import at most 2x the
#    export). The imported files are checked to be the originals byte for byte.
#
# Figures are medians of RUNS runs (3 x RUNS for the big picture); the ratios are ratios of
# medians. tilconv runs as a user
# would run it (no --sync, every core).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-}
RUNS=${2:-7}
NAME=tilconv-batch
# shellcheck source=bench/release_build.sh
source "$ROOT/bench/release_build.sh"
PYTHON=/usr/bin/python3  # Debian's, the one python3-pil belongs to
TILCONV="$BUILD/tilconv"


echo "build: $BUILD ($TYPE), medians of $RUNS runs, $(nproc) cores"

# --- 2000 small files -----------------------------------------------------------------------
COUNT=2000
mkdir -p "$WORK/small" "$WORK/bmp"
# A few different pictures of tilgen's landscape (its size gives a different view), each used for
# many files.
for k in 0 1 2 3 4 5 6 7; do
    "$BUILD/tilgen" --paletted $((96 + k)) 64 "$WORK/seed$k.til" >/dev/null
done
for i in $(seq 0 $((COUNT - 1))); do
    cp "$WORK/seed$((i % 8)).til" "$WORK/small/s$(printf %04d "$i").til"
done
# The same pictures for Pillow, as 8-bit paletted BMP files: tilconv's indexed PNG of each seed,
# saved again by Pillow (not timed).
"$TILCONV" -q -f png -o "$WORK/seedpng" "$WORK"/seed?.til
"$PYTHON" - "$WORK" "$COUNT" <<'EOF'
import sys
from PIL import Image
work, count = sys.argv[1], int(sys.argv[2])
for k in range(8):
    picture = Image.open(f"{work}/seedpng/seed{k}.png")
    assert picture.mode == "P"
    picture.save(f"{work}/seed{k}.bmp")
for i in range(count):
    with open(f"{work}/seed{i % 8}.bmp", "rb") as src, open(f"{work}/bmp/s{i:04d}.bmp", "wb") as dst:
        dst.write(src.read())
EOF
cat >"$WORK/pillow_convert.py" <<'EOF'
import os
import sys
from PIL import Image
source, target = sys.argv[1], sys.argv[2]
os.makedirs(target, exist_ok=True)
for name in sorted(os.listdir(source)):
    with Image.open(os.path.join(source, name)) as picture:
        picture.convert("RGB").save(os.path.join(target, name[:-4] + ".tga"))
EOF

small_tilconv() { rm -rf "$WORK/out"; took "$TILCONV" -q -o "$WORK/out" "$WORK"/small/*.til; }
small_cp() { rm -rf "$WORK/copy"; mkdir "$WORK/copy"; took cp "$WORK"/out/*.tga "$WORK/copy/"; }
small_pillow() { rm -rf "$WORK/pil"; took "$PYTHON" "$WORK/pillow_convert.py" "$WORK/bmp" "$WORK/pil"; }

small_tilconv >/dev/null  # the outputs cp copies, and a warm cache for everyone
[ "$(ls "$WORK/out" | wc -l)" -eq "$COUNT" ] || { echo "tilconv did not write $COUNT files" >&2; exit 1; }
small_pillow >/dev/null
[ "$(ls "$WORK/pil" | wc -l)" -eq "$COUNT" ] || { echo "Pillow did not write $COUNT files" >&2; exit 1; }
T=() C=() P=()
for _ in $(seq "$RUNS"); do
    # Interleaved, so that a slow moment of the machine falls on all three alike.
    T+=("$(small_tilconv)")
    C+=("$(small_cp)")
    P+=("$(small_pillow)")
done
SMALL_T=$(printf '%s\n' "${T[@]}" | median)
SMALL_C=$(printf '%s\n' "${C[@]}" | median)
SMALL_P=$(printf '%s\n' "${P[@]}" | median)
echo
echo "$COUNT small files (96 x 64, type 1 sub 1) to TGA:"
echo "  tilconv:                 $(seconds "$SMALL_T") s"
echo "  cp of its outputs:       $(seconds "$SMALL_C") s   tilconv / cp: $(ratio "$SMALL_T" "$SMALL_C")   (goal: at most 2) $(at_most "$SMALL_T" "$SMALL_C" 2)"
echo "  Pillow, one process:     $(seconds "$SMALL_P") s   Pillow / tilconv: $(ratio "$SMALL_P" "$SMALL_T")   (goal: at least 3) $(at_most 3 "$(ratio "$SMALL_P" "$SMALL_T")" 1)"

# --- 2000 small files through PNG and back ------------------------------------------------------
png_export() { rm -rf "$WORK/png"; took "$TILCONV" -q -f png -o "$WORK/png" "$WORK"/small/*.til; }
png_import() {
    rm -rf "$WORK/back"
    took "$TILCONV" -q -f til --like-dir "$WORK/small" -o "$WORK/back" "$WORK"/png/*.png
}
png_export >/dev/null
png_import >/dev/null
for i in 0000 0777 1999; do
    cmp -s "$WORK/small/s$i.til" "$WORK/back/s$i.til" || { echo "s$i.til did not come back" >&2; exit 1; }
done
paired_medians "$RUNS" png_export png_import
EXPORT_T=$MEDIAN_A
IMPORT_T=$MEDIAN_B
echo
echo "$COUNT small files to PNG and back to .til against their originals:"
echo "  tilconv -f png:          $(seconds "$EXPORT_T") s"
echo "  tilconv -f til --like-dir: $(seconds "$IMPORT_T") s   import / export: $(ratio "$IMPORT_T" "$EXPORT_T")   (goal: at most 2) $(at_most "$IMPORT_T" "$EXPORT_T" 2)"

# --- one big picture --------------------------------------------------------------------------
"$BUILD/tilgen" --paletted 4096 4096 "$WORK/big.til" >/dev/null
"$TILCONV" -q -j 1 -o "$WORK/bigout" "$WORK/big.til"
big_tilconv() { took "$TILCONV" -q -o "$WORK/bigout" "$WORK/big.til"; }
big_cp() { took cp "$WORK/bigout/big.tga" "$WORK/bigcopy.tga"; }
big_cp >/dev/null
B=() D=()
# A run takes a tenth of a second: three times as many runs steady the median.
for _ in $(seq $((3 * RUNS))); do
    B+=("$(big_tilconv)")
    D+=("$(big_cp)")
done
BIG_T=$(printf '%s\n' "${B[@]}" | median)
BIG_C=$(printf '%s\n' "${D[@]}" | median)
echo
echo "one 4096 x 4096 picture (type 1 sub 1) to TGA, $(stat -c %s "$WORK/bigout/big.tga") bytes:"
echo "  tilconv:                 $(seconds "$BIG_T") s"
echo "  cp of its output:        $(seconds "$BIG_C") s   tilconv / cp: $(ratio "$BIG_T" "$BIG_C")   (goal: at most 1.5) $(at_most "$BIG_T" "$BIG_C" 1.5)"
