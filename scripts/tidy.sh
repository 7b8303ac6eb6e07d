#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over every source file of the project that the build
# in $1 compiles (its compile_commands.json), $2 files at once. Exits non-zero on any finding.
set -euo pipefail
build="${1:-build}"
jobs="${2:-2}"
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: $build/compile_commands.json is missing; configure the build first" >&2
    exit 2
fi
tidy="$(command -v clang-tidy-14 || command -v clang-tidy)"
runner="$(command -v run-clang-tidy-14 || command -v run-clang-tidy)"
# Only the project's own sources, the folders the configuration lists (source_folders.txt): not the
# code the build generates (moc) under the build folder.
dirs="($(paste -sd '|' "$build/source_folders.txt"))"
# GCC's optimisation flags that clang does not know (the Python extension's -fno-fat-lto-objects)
# are not findings.
"$runner" -quiet -clang-tidy-binary "$tidy" -p "$build" -j "$jobs" -header-filter "^$root/$dirs/" \
    -extra-arg=-Wno-ignored-optimization-argument "^$root/$dirs/"
