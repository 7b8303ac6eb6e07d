# Sourced by the tilconv benchmarks, after they set ROOT, BUILD (as given, or empty) and NAME:
# makes BUILD an absolute path (build/ of the repository by default), configures it as a Release
# build when it does not exist yet, warns when it is another kind, builds tilconv and tilgen there,
# and makes WORK, a scratch folder removed when the script ends. Also gives `seconds` (nanoseconds
# printed as seconds) `ratio` (a / b to two places), `took` (nanoseconds of one
# run of a command), `median`, `at_most` and `paired_medians`.
BUILD=${BUILD:-$ROOT/build}
case "$BUILD" in /*) ;; *) BUILD="$PWD/$BUILD" ;; esac

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
TYPE=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$BUILD/CMakeCache.txt")
if [ "$TYPE" != "Release" ]; then
    echo "note: $BUILD is a '${TYPE:-default}' build, not Release; the figures may be slower" >&2
fi
cmake --build "$BUILD" --target tilconv tilgen -j "$(nproc)" >/dev/null

WORK=$(mktemp -d "${TMPDIR:-/tmp}/$NAME.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Nanoseconds of one run of a command.
took() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
}

# The median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# "met" or "MISSED": whether a / b is at most `most`.
at_most() { awk -v a="$1" -v b="$2" -v most="$3" 'BEGIN { print (a / b <= most) ? "met" : "MISSED" }'; }

# Runs the functions $2 and $3 (each prints the nanoseconds of one run) $1 times, interleaved so
# that a slow moment of the machine falls on both alike; sets MEDIAN_A and MEDIAN_B.
paired_medians() {
    local runs=$1 first=$2 second=$3 a=() b=()
    for _ in $(seq "$runs"); do
        a+=("$("$first")")
        b+=("$("$second")")
    done
    MEDIAN_A=$(printf '%s\n' "${a[@]}" | median)
    MEDIAN_B=$(printf '%s\n' "${b[@]}" | median)
}
