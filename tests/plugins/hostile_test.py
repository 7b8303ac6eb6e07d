#!/usr/bin/env python3
"""Hostile and malformed files through every format plugin.

    hostile_test.py SEEDS_TOOL MALFORMED_TOOL SAMPLES_DIR [--limit PRLIMIT]
                    [--gdk-pixbuf DRIVER LOADER.so]... [--qt QT_READ PLUGIN_DIR]...

The files: the fuzz targets' seeds (SEEDS_TOOL, fuzz/make_seeds.cpp), every seed under a .til
name, each cut short at a few lengths, the malformed-file table of the codec's tests
(MALFORMED_TOOL, tests/plugins/write_malformed_files.cpp), and 30-byte headers announcing 65535 x 65535 pictures of
each kind. The GdkPixbuf loader reads them through DRIVER (its `load` and its incremental loader);
each Qt plugin through QImageReader, from the file and as a stream. Every run must end normally
(no signal, no sanitizer report), and the huge headers must be refused. With --limit the runs
have at most 4 GB of address space and 120 s of processor time (the sanitizer build runs without
it: AddressSanitizer watches memory itself). Ends with "hostile files: N passed, M failed".
"""

import glob
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plugin_support import check, run, summary, write_huge_headers  # noqa: E402

CUTS = (3, 26, 30, 57)


def make_files(work, seeds_tool, malformed_tool, samples):
    seeds = os.path.join(work, "seeds")
    result = run([seeds_tool, seeds, samples])
    if result.returncode != 0:
        raise RuntimeError(f"{seeds_tool} failed: {result.stderr}")
    files = os.path.join(work, "files")
    os.makedirs(files)
    result = run([malformed_tool, files])
    if result.returncode != 0:
        raise RuntimeError(f"{malformed_tool} failed: {result.stderr}")
    for path in sorted(glob.glob(os.path.join(seeds, "til_file", "*"))):
        name = os.path.basename(path)
        if not name.endswith(".til"):
            name += ".til"
        shutil.copy(path, os.path.join(files, name))
        with open(path, "rb") as f:
            data = f.read()
        for cut in CUTS:
            if cut < len(data):
                with open(os.path.join(files, f"cut{cut}_{name}"), "wb") as f:
                    f.write(data[:cut])
    # The palette seeds as .til files, and the samples' palette file beside the sprites.
    for path in sorted(glob.glob(os.path.join(seeds, "palette", "*"))):
        shutil.copy(path, os.path.join(files, "palette_" + os.path.basename(path) + ".til"))
    for path in glob.glob(os.path.join(samples, "*.spl")):
        shutil.copy(path, files)
    huge = write_huge_headers(files)
    return sorted(glob.glob(os.path.join(files, "*.til"))), huge


def main():
    args = sys.argv[1:]
    if len(args) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    seeds_tool, malformed_tool, samples = args[:3]
    rest = args[3:]
    limit = []
    gdk, qt = [], []
    while rest:
        if rest[0] == "--limit":
            limit = [rest[1], "--as=4000000000", "--cpu=120", "--"]
            rest = rest[2:]
        elif rest[0] == "--gdk-pixbuf":
            gdk.append(rest[1:3])
            rest = rest[3:]
        elif rest[0] == "--qt":
            qt.append(rest[1:3])
            rest = rest[3:]
        else:
            print(__doc__, file=sys.stderr)
            return 2
    with tempfile.TemporaryDirectory(prefix="plugin-hostile-") as work:
        files, huge = make_files(work, seeds_tool, malformed_tool, samples)
        print(f"{len(files)} files", flush=True)
        for driver, loader in gdk:
            result = run(limit + [driver, loader] + files, timeout=600)
            check("GdkPixbuf loader: every file ends without a fault", result.returncode == 0,
                  f"status {result.returncode}: {result.stderr[-3000:]}")
            lines = result.stdout.splitlines()
            check("GdkPixbuf loader: each file read both ways",
                  len(lines) == 2 * len(files), f"{len(lines)} lines for {len(files)} files")
            for path in huge:
                refused = [line for line in lines
                           if line.startswith(path + "\t") and "pixels" in line]
                check(f"GdkPixbuf loader refuses {os.path.basename(path)} both ways",
                      len(refused) == 2, refused)
        for reader, plugins in qt:
            env = dict(os.environ, QT_PLUGIN_PATH=os.path.abspath(plugins),
                       QT_QPA_PLATFORM="offscreen")
            name = os.path.basename(reader)
            for stream in (False, True):
                out = os.path.join(work, f"{name}-{stream}")
                os.makedirs(out)
                command = limit + [reader] + (["--stream"] if stream else []) + [out] + files
                result = run(command, env=env, timeout=600)
                way = "as streams" if stream else "as files"
                check(f"{name} {way}: every file ends without a fault", result.returncode == 0,
                      f"status {result.returncode}: {result.stderr[-3000:]}")
                lines = result.stdout.splitlines()
                check(f"{name} {way}: each file read", len(lines) == len(files),
                      f"{len(lines)} lines for {len(files)} files")
                for path in huge:
                    refused = [line for line in lines
                               if line.startswith(path + "\t") and "\terror\t" in line]
                    check(f"{name} {way} refuses {os.path.basename(path)}", len(refused) == 1,
                          refused)
    return summary("hostile files")


if __name__ == "__main__":
    sys.exit(main())
