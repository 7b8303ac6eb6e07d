# Sourced by the tilconv benchmarks, after they set ROOT, BUILD (as given, or empty) and NAME:
# makes BUILD an absolute path (build/ of the repository by default), configures it as a Release
# build when it does not exist yet, warns when it is another kind, builds tilconv and tilgen there,
# and makes WORK, a scratch folder removed when the script ends. Also gives `seconds` (nanoseconds
# printed as seconds) and `ratio` (a / b to two places).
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
