#!/usr/bin/env python3
"""Runs the benchmark program and prints each figure next to its memcpy yardstick.

    bench/ratios.py BENCH_PROGRAM

Every benchmark is measured in the same run as a memcpy of the same bytes, so the ratio holds on
a noisy machine. Targets: every decoder within 3x of a memcpy of the surface bytes it writes.
"""

import json
import subprocess
import sys

# benchmark -> (yardstick, target ratio or None)
PAIRS = {
    "DecodeBench/Paletted8": ("BM_MemcpySurface2048", 3.0),
    "DecodeBench/Direct16": ("BM_MemcpySurface2048", 3.0),
    "DecodeBench/RowsOwnPalette": ("BM_MemcpySurface2048", 3.0),
    "DecodeBench/RowsSplPalette": ("BM_MemcpySurface2048", 3.0),
    "BM_ConvertToBgr": ("BM_MemcpyTgaBytes", None),
    "BM_WriteTga": ("BM_MemcpyTgaBytes", None),
    "FrameBench/Changed1024x768": ("MemcpyBench/Picture1024x768", None),
    "FrameBench/Idle1024x768": ("MemcpyBench/Picture1024x768", None),
    "FrameBench/Changed2000x1500": ("MemcpyBench/Picture2000x1500", None),
    "FrameBench/Idle2000x1500": ("MemcpyBench/Picture2000x1500", None),
}


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    out = subprocess.run([argv[1], "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]
    # The median of three repetitions; CPU time, so other processes' load weighs less.
    median = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}
    spread = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "stddev"}
    missed = 0
    print(f"{'benchmark':32} {'cpu time':>12} {'yardstick':>12} {'ratio':>8}  target")
    for name, (yardstick, target) in PAIRS.items():
        if name not in median or yardstick not in median:
            continue
        a, b = median[name], median[yardstick]
        unit = a["time_unit"]
        ratio = a["cpu_time"] / b["cpu_time"] if b["cpu_time"] else float("inf")
        noise = spread.get(name, {}).get("cpu_time", 0.0)
        verdict = ""
        if target is not None:
            verdict = f"<= {target:g}x " + ("ok" if ratio <= target else "MISSED")
            missed += ratio > target
        print(f"{name:32} {a['cpu_time']:9.3f} {unit:2} {b['cpu_time']:9.3f} {unit:2} "
              f"{ratio:7.2f}x  {verdict}  (+-{noise:.3f} {unit})")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
