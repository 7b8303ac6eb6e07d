#!/usr/bin/env python3
"""Hostile and malformed files through every format plugin.

    hostile_test.py TILGEN MALFORMED_TOOL SAMPLES_DIR [--limit PRLIMIT]
                    [--gdk-pixbuf DRIVER LOADER.so]... [--qt QT_READ PLUGIN_DIR]...

The files: the fuzz targets' seeds (TILGEN --seeds), every seed under a .til
name, each cut short at a few lengths, the malformed-file table of the codec's tests
(MALFORMED_TOOL, tests/plugins/write_malformed_files.cpp), and 30-byte headers announcing 65535 x 65535 pictures of
each kind. The GdkPixbuf loader reads them through DRIVER (its `load` and its incremental loader);
each Qt plugin through QImageReader, from the file and as a stream. Every run must end normally
(no signal, no sanitizer report), and the huge headers must be refused. With --limit the runs
have at most 4 GB of address space and 120 s of processor time (the sanitizer build runs without
it: AddressSanitizer watches memory itself). Runs on the tests' harness (tests/support/harness.py).
"""

import argparse
import glob
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plugin_support import harness, run, write_huge_headers  # noqa: E402

CUTS = (3, 26, 30, 57)


def make_files(work, tilgen, malformed_tool, samples):
    seeds = os.path.join(work, "seeds")
    result = run([tilgen, "--seeds", seeds, samples])
    if result.returncode != 0:
        raise RuntimeError(f"{tilgen} failed: {result.stderr}")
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


class HostileFiles(unittest.TestCase):

    def test_hostile_files(self):
        a = harness.args
        tilgen, malformed_tool, samples = a.tilgen, a.malformed_tool, a.samples
        limit = [a.limit, "--as=4000000000", "--cpu=120", "--"] if a.limit else []
        gdk, qt = a.gdk_pixbuf, a.qt
        with tempfile.TemporaryDirectory(prefix="plugin-hostile-") as work:
            files, huge = make_files(work, tilgen, malformed_tool, samples)
            print(f"{len(files)} files", flush=True)
            for driver, loader in gdk:
                result = run(limit + [driver, loader] + files, timeout=600)
                with self.subTest("GdkPixbuf loader: every file ends without a fault"):
                    self.assertTrue(result.returncode == 0,
                                    f"status {result.returncode}: {result.stderr[-3000:]}")
                lines = result.stdout.splitlines()
                with self.subTest("GdkPixbuf loader: each file read both ways"):
                    self.assertTrue(len(lines) == 2 * len(files),
                                    f"{len(lines)} lines for {len(files)} files")
                for path in huge:
                    refused = [line for line in lines
                               if line.startswith(path + "\t") and "pixels" in line]
                    with self.subTest(f"GdkPixbuf loader refuses {os.path.basename(path)} "
                                      f"both ways"):
                        self.assertEqual(len(refused), 2, refused)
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
                    with self.subTest(f"{name} {way}: every file ends without a fault"):
                        self.assertTrue(result.returncode == 0,
                                        f"status {result.returncode}: {result.stderr[-3000:]}")
                    lines = result.stdout.splitlines()
                    with self.subTest(f"{name} {way}: each file read"):
                        self.assertTrue(len(lines) == len(files),
                                        f"{len(lines)} lines for {len(files)} files")
                    for path in huge:
                        refused = [line for line in lines
                                   if line.startswith(path + "\t") and "\terror\t" in line]
                        with self.subTest(f"{name} {way} refuses {os.path.basename(path)}"):
                            self.assertTrue(len(refused) == 1, refused)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="Hostile files through every format plugin.")
    parser.add_argument("tilgen")
    parser.add_argument("malformed_tool")
    parser.add_argument("samples")
    parser.add_argument("--limit", metavar="PRLIMIT")
    parser.add_argument("--gdk-pixbuf", nargs=2, action="append", default=[],
                        metavar=("DRIVER", "LOADER"))
    parser.add_argument("--qt", nargs=2, action="append", default=[],
                        metavar=("QT_READ", "PLUGIN_DIR"))
    harness.main(parser)
