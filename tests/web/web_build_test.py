#!/usr/bin/env python3
"""`make web` builds the web edition alone, and its icons are the viewer's own.

    web_build_test.py SOURCE_DIR RENDER_ICONS

- the icons kept in web/icons/ (which the web build lays out, so that it needs no native build)
  hold the same pixels as render_icons renders from the viewer's icon now; when the icon changes,
  `make web-icons` renders them again;
- what `make web` would run (make -n, from a folder with no build at all) configures and builds
  only the emscripten module and the site: no native configure or build, no native program, and
  the packages it installs are install-deps.sh's web list, which names no native toolkit.
Python's standard library and Pillow (python3-pil).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

SOURCE, RENDER_ICONS = sys.argv[1:3] if len(sys.argv) >= 3 else (None, None)
APP_ID = "io.github.quorvex.tilviewer"
SIZES = (16, 32, 48, 64, 128, 256)


def rgba(path):
    with Image.open(path) as image:
        return image.size, image.convert("RGBA").tobytes()


class KeptIconsAreCurrent(unittest.TestCase):
    def test_every_size_holds_the_pixels_render_icons_makes(self):
        with tempfile.TemporaryDirectory() as fresh:
            subprocess.run([RENDER_ICONS, fresh, APP_ID], check=True)
            for size in SIZES:
                with self.subTest(size=size):
                    name = os.path.join(f"{size}x{size}", "apps", f"{APP_ID}.png")
                    kept = os.path.join(SOURCE, "web", "icons", name)
                    self.assertTrue(os.path.exists(kept), f"{kept} is missing: run make web-icons")
                    self.assertEqual(rgba(kept)[0], (size, size))
                    self.assertTrue(rgba(kept) == rgba(os.path.join(fresh, name)),
                                    f"{kept} is not the viewer's icon any more: run make web-icons")


class MakeWebBuildsNoNativeProgram(unittest.TestCase):
    def plan(self, target):
        # A copy of the Makefile and the scripts it names in a folder with no build, so that no
        # build folder configured before changes the plan.
        with tempfile.TemporaryDirectory() as clone:
            shutil.copy(os.path.join(SOURCE, "Makefile"), clone)
            shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(clone, "scripts"))
            for name in ("package.json", "package-lock.json"):
                shutil.copy(os.path.join(SOURCE, name), clone)
            return subprocess.run(["make", "-n", "-C", clone, target], check=True,
                                  capture_output=True, text=True).stdout

    def test_make_web_runs_only_the_web_steps(self):
        commands = self.plan("web")
        self.assertIn("install-deps.sh --web", commands)
        self.assertIn("emcmake cmake", commands)
        self.assertIn("build-site.mjs", commands)
        for line in commands.splitlines():
            with self.subTest(line=line):
                # Every CMake run is the emscripten one, in its own build folder.
                for rest in re.findall(r"(?<![\w-])cmake\s+(\S.*)", line):
                    self.assertRegex(rest, r"build-wasm", f"a native CMake run in make web: {line}")
                self.assertNotRegex(line, r"install-deps\.sh\s*$", "make web installs every part's packages")
                self.assertNotIn("render_icons", line)
                self.assertNotIn("install-files", line)

    def test_make_test_still_builds_everything_first(self):
        commands = self.plan("test").splitlines()
        configure = next(i for i, line in enumerate(commands) if re.search(r"cmake -S \. -B build\b", line))
        emscripten = next(i for i, line in enumerate(commands) if "emcmake cmake" in line)
        self.assertTrue(any(line.strip() == "bash scripts/install-deps.sh" for line in commands), commands)
        self.assertLess(configure, emscripten)

    def test_the_web_list_names_no_native_toolkit(self):
        def listed(*flags):
            out = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "install-deps.sh"), *flags, "--list"],
                                 check=True, capture_output=True, text=True).stdout
            return set(out.split())
        web, every = listed("--web"), listed()
        self.assertIn("emscripten", web)
        self.assertIn("nodejs", web)
        self.assertLessEqual(web, every)
        for native in ("qt6-base-dev", "libgtest-dev", "libgimp2.0-dev", "gimp", "eog", "lintian",
                       "libpng-dev", "chromium", "g++"):
            with self.subTest(package=native):
                self.assertNotIn(native, web)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
