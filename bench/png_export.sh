#!/usr/bin/env bash
# PNG export against TGA export and against Pillow's file size, on the picture PNG finds hardest
# among the game's kinds: 2048 x 2048 palette indices in 16 x 16 blocks, (x / 16 + y / 16) mod 256,
# one more on a tenth of the cells (tilgen --blocks).
#
#   bench/png_export.sh [BUILD_DIR] [RUNS]     (defaults: build/ of the repository, 7)
#
# 1. tilconv -f png of the picture next to tilconv -f tga of it (goal: at most 3x), medians of RUNS
#    interleaved runs, each one tilconv process on one file as a user runs it.
# 2. The PNG's size next to the size of the same picture saved by Pillow (Debian's python3-pil)
#    with its default settings (goal: at most 1.15x).
# 3. For scale: a 26-byte file announcing a 16384 x 16384 16-bit picture, as PNG and as TGA.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-}
RUNS=${2:-7}
NAME=png-export
# shellcheck source=bench/release_build.sh
source "$ROOT/bench/release_build.sh"
PYTHON=/usr/bin/python3
TILCONV="$BUILD/tilconv"


echo "build: $BUILD ($TYPE), medians of $RUNS runs, $(nproc) cores"
"$BUILD/tilgen" --blocks 2048 2048 "$WORK/blocks.til" >/dev/null
as_tga() { took "$TILCONV" -q -o "$WORK/out" "$WORK/blocks.til"; }
as_png() { took "$TILCONV" -q -f png -o "$WORK/out" "$WORK/blocks.til"; }
as_tga >/dev/null
as_png >/dev/null
paired_medians "$RUNS" as_tga as_png
TGA=$MEDIAN_A
PNG=$MEDIAN_B
OURS=$(stat -c %s "$WORK/out/blocks.png")
PILLOW=$("$PYTHON" - "$WORK/out/blocks.png" <<'PYEOF'
import io, sys
from PIL import Image
picture = Image.open(sys.argv[1])
assert picture.mode == "P"
out = io.BytesIO()
picture.save(out, "PNG")
print(len(out.getvalue()))
PYEOF
)
echo
echo "2048 x 2048 paletted picture of 16 x 16 blocks with noise:"
echo "  tilconv -f tga:          $(seconds "$TGA") s"
echo "  tilconv -f png:          $(seconds "$PNG") s   png / tga: $(ratio "$PNG" "$TGA")   (goal: at most 3) $(at_most "$PNG" "$TGA" 3)"
echo "  PNG size:                $OURS bytes"
echo "  Pillow's default:        $PILLOW bytes   ours / Pillow's: $(ratio "$OURS" "$PILLOW")   (goal: at most 1.15) $(at_most "$OURS" "$PILLOW" 1.15)"

# A header alone: type 1 sub 0, 16384 x 16384; every pixel reads as 0.
printf '\x01\x00\x00\x40\x00\x40\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$WORK/wide16.til"
W16_TGA=$(took "$TILCONV" -q -o "$WORK/out" "$WORK/wide16.til")
W16_PNG=$(took "$TILCONV" -q -f png -o "$WORK/out" "$WORK/wide16.til")
echo
echo "26-byte file announcing 16384 x 16384 16-bit pixels (one run each, for scale):"
echo "  tilconv -f tga:          $(seconds "$W16_TGA") s"
echo "  tilconv -f png:          $(seconds "$W16_PNG") s   png / tga: $(ratio "$W16_PNG" "$W16_TGA")"
