#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (QUORVEX_FUZZ=ON) for a bounded time, the targets side by
# side, each on its own corpus folder that keeps growing from run to run. The seeds are generated
# first. Fails, naming the input that was kept, when a target finds a fault.
#
#   fuzz/run_fuzzers.sh BUILD_DIR CORPUS_DIR SECONDS
#
# Environment: FUZZ_RSS_MB (2560), FUZZ_TIMEOUT (10 s an input), FUZZ_NICE (0).
set -uo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 BUILD_DIR CORPUS_DIR SECONDS" >&2
    exit 2
fi
build=$(realpath "$1")
corpus=$(realpath -m "$2")
seconds=$3
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(til_file palette picture_import template_import til_round_trip)
seeds=$build/fuzz-seeds
artifacts=$build/fuzz-artifacts
logs=$build/fuzz-logs

make_dirs=()
for t in "${targets[@]}"; do make_dirs+=(--make-dir "$corpus/$t"); done
"$build/tilgen" --seeds "$seeds" "$root/samples" "${make_dirs[@]}" \
    --make-dir "$artifacts" --make-dir "$logs" || exit 1

pids=()
for t in "${targets[@]}"; do
    echo "fuzzing $t for $seconds s (corpus $corpus/$t, log $logs/$t.log)"
    nice -n "${FUZZ_NICE:-0}" "$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" \
        -rss_limit_mb="${FUZZ_RSS_MB:-2560}" -timeout="${FUZZ_TIMEOUT:-10}" -print_final_stats=1 \
        -artifact_prefix="$artifacts/$t-" "$corpus/$t" "$seeds/$t" >"$logs/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -m1 '^stat::number_of_executed_units' "$logs/$t.log" | awk '{print $2}')
        size=$(find "$corpus/$t" -type f | wc -l)
        echo "$t: no fault in ${runs:-?} inputs; corpus holds $size inputs"
    else
        failed=1
        echo "$t: FAULT FOUND (log $logs/$t.log)"
        grep -E 'ERROR|invariant failed|SUMMARY|Test unit written' "$logs/$t.log" | head -n 20
    fi
done
exit $failed
