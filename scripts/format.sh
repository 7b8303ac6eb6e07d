#!/usr/bin/env bash
# clang-format with the style of .clang-format over the project's own C++ sources, the folders the
# build in $1 lists (source_folders.txt). `--check` reports the files it would change and exits
# non-zero; without it the files are formatted in place.
set -euo pipefail
build="${1:-build}"
mode="${2:-}"
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -f "$build/source_folders.txt" ]; then
    echo "format: $build/source_folders.txt is missing; configure the build first" >&2
    exit 2
fi
format="$(command -v clang-format-14 || command -v clang-format)"
mapfile -t folders < <(sed "s|^|$root/|" "$build/source_folders.txt")
mapfile -t files < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
if [ "$mode" = "--check" ]; then
    "$format" --dry-run --Werror "${files[@]}"
else
    "$format" -i "${files[@]}"
fi
