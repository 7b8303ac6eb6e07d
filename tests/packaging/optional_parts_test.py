#!/usr/bin/env python3
"""Every optional part is built on a fresh machine, or `make test` fails.

    optional_parts_test.py SOURCE_DIR BUILD_DIR CMAKE

- every optional part this build's configure step met (BUILD_DIR/optional_parts.txt) names
  packages that scripts/install-deps.sh installs;
- quorvex_optional_part itself, as a table: a part found is built, a part not found is skipped
  with the package to install, or fails the configuration under QUORVEX_REQUIRE_ALL;
- `make test` configures with QUORVEX_REQUIRE_ALL=ON, for a fresh build folder and for one
  configured before, and before it builds; `make build` does not.
Python's standard library only.
"""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD, CMAKE = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)


def installed_packages():
    out = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "install-deps.sh"), "--list"],
                         check=True, capture_output=True, text=True).stdout
    return set(out.split())


class InstallDepsCoversEveryPart(unittest.TestCase):
    def test_every_part_names_packages_that_install_deps_installs(self):
        with open(os.path.join(BUILD, "optional_parts.txt"), encoding="utf-8") as f:
            parts = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        # The Python module and the plugins of the toolkits are met in every build with Qt.
        self.assertTrue(any(p[0].startswith("Python module") for p in parts), parts)
        self.assertTrue(any(p[0].startswith("GdkPixbuf loader") for p in parts), parts)
        listed = installed_packages()
        for what, packages, state in parts:
            for package in packages.split():
                with self.subTest(part=what, package=package):
                    self.assertIn(package, listed,
                                  f"{what} needs {package}; scripts/install-deps.sh lacks it")
            with self.subTest(part=what, state=state):
                self.assertIn(state, ("built", "skipped"))


DRIVER = """cmake_minimum_required(VERSION 3.25)
include({source}/cmake/optional_parts.cmake)
quorvex_optional_part("Example part" {found} "libexample-dev libother-dev" "installed into /x")
message(STATUS "configure went on")
"""


class OptionalPartFunction(unittest.TestCase):
    def run_part(self, found, require_all):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "driver.cmake")
            with open(script, "w", encoding="utf-8") as f:
                f.write(DRIVER.format(source=SOURCE, found=found))
            args = [CMAKE]
            if require_all is not None:
                args.append(f"-DQUORVEX_REQUIRE_ALL={require_all}")
            result = subprocess.run(args + ["-P", script], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr

    def test_table(self):
        # found argument, QUORVEX_REQUIRE_ALL (None: not given), exit ok, words expected
        cases = [
            ("TRUE", None, True, "Example part: built, installed into /x"),
            ("TRUE", "ON", True, "Example part: built, installed into /x"),
            ('""', None, True,
             "Example part: skipped (not found; install libexample-dev libother-dev)"),
            ("FALSE", "OFF", True,
             "Example part: skipped (not found; install libexample-dev libother-dev)"),
            ("FALSE", "ON", False,
             "Example part: not found (install libexample-dev libother-dev); "
             "QUORVEX_REQUIRE_ALL is on"),
            ('""', "ON", False, "QUORVEX_REQUIRE_ALL is on"),
            # A variable's name is read as the variable.
            ("CMAKE_SCRIPT_MODE_FILE", "ON", True, "Example part: built"),
            ("UNDEFINED_FOUND_VARIABLE", "ON", False, "QUORVEX_REQUIRE_ALL is on"),
        ]
        for found, require_all, ok, words in cases:
            with self.subTest(found=found, require_all=require_all):
                code, output = self.run_part(found, require_all)
                self.assertEqual(code == 0, ok, output)
                self.assertIn(words, " ".join(output.split()))
                self.assertEqual("configure went on" in output, ok, output)


class MakeTestRequiresAll(unittest.TestCase):
    def commands(self, target, configured_before):
        with tempfile.TemporaryDirectory() as tmp:
            build = os.path.join(tmp, "build")
            if configured_before:
                os.mkdir(build)
                open(os.path.join(build, "CMakeCache.txt"), "w").close()
            # -n prints what make would run and runs nothing (the recursive make of the sanitizer
            # build prints its own commands the same way).
            out = subprocess.run(["make", "-n", "-C", SOURCE, target, f"BUILD={build}"],
                                 capture_output=True, text=True, check=True).stdout
        lines = out.splitlines()
        return [line for line in lines if f"-B {build}" in line or f"--build {build}" in line]

    def test_make_test_configures_with_require_all_before_building(self):
        for configured_before in (False, True):
            with self.subTest(configured_before=configured_before):
                lines = self.commands("test", configured_before)
                build_at = next(i for i, line in enumerate(lines) if "--build" in line)
                configures = [line for line in lines[:build_at]
                              if "-DQUORVEX_REQUIRE_ALL=ON" in line]
                self.assertTrue(configures, lines)

    def test_make_build_keeps_skipping(self):
        for line in self.commands("build", False):
            self.assertNotIn("QUORVEX_REQUIRE_ALL", line)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
