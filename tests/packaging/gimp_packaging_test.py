#!/usr/bin/env python3
"""Where `make install` and the Debian packages put the GIMP plug-in.

    gimp_packaging_test.py BUILD_DIR

Installs the build for the prefix /usr into a temporary DESTDIR and finds the plug-in program in
its own folder below GIMP's plug-in folder (libgimp's gimplibdir: /usr/lib/gimp/2.0/plug-ins/
file-til/file-til). Then, in the packages the ctest fixture deb_package made: the plug-in's package
quorvex-til-gimp holds the program there, depends on GIMP 2.10 and its libraries, enhances gimp
and passes lintian without an error; the viewer's package holds no part of it, suggests it, and
neither depends on GIMP nor recommends it, so installing the viewer does not pull in GIMP.

Runs on the tests' harness (tests/support/harness.py).
"""

import argparse
import os
import re
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugins"))
from plugin_support import harness, run  # noqa: E402
from deb_package import built_package, gimp_package  # noqa: E402

PACKAGE = "quorvex-til-gimp"


def plugin_path():
    libdir = run(["pkg-config", "--variable=gimplibdir", "gimp-2.0"]).stdout.strip()
    return os.path.join(libdir, "plug-ins", "file-til", "file-til")


def field(fields, name):
    found = re.search(rf"^{name}: (.*)$", fields, re.M)
    return found.group(1) if found else ""


class GimpPackaging(unittest.TestCase):

    def check(self, name, ok, detail=""):
        with self.subTest(name):
            self.assertTrue(ok, detail)

    def test_install(self):
        check = self.check
        build = os.path.abspath(harness.args.build)
        path = plugin_path()
        check("GIMP's plug-in folder is /usr/lib/gimp/2.0/plug-ins",
              path == "/usr/lib/gimp/2.0/plug-ins/file-til/file-til", path)
        with tempfile.TemporaryDirectory(prefix="gimp-packaging-") as work:
            result = run(["cmake", "--install", build, "--prefix", "/usr", "--strip"],
                         env=dict(os.environ, DESTDIR=work), timeout=300)
            check("cmake --install with the prefix /usr", result.returncode == 0, result.stderr)
            installed = work + path
            check(f"make install puts the plug-in program at {path}",
                  os.path.isfile(installed) and os.stat(installed).st_mode & stat.S_IXUSR,
                  installed)

    def test_packages(self):
        check = self.check
        build = os.path.abspath(harness.args.build)
        path = plugin_path()
        deb = gimp_package(build)
        self.assertIsNotNone(deb, f"the fixture made no package {PACKAGE}")
        listing = run(["dpkg-deb", "-c", deb]).stdout
        entries = {line.split()[-1].lstrip("."): line.split()[0]
                   for line in listing.splitlines() if line.strip()}
        check(f"dpkg-deb -c shows {path}, executable",
              entries.get(path, "").startswith("-rwxr-xr-x"), listing)
        check("the package holds its copyright file",
              f"/usr/share/doc/{PACKAGE}/copyright" in entries, listing)
        fields = run(["dpkg-deb", "-f", deb]).stdout
        depends = field(fields, "Depends")
        check("it depends on GIMP 2.10 and on libgimp",
              "gimp (>= 2.10)" in depends and "gimp (<< 2.99)" in depends
              and "libgimp2.0" in depends, fields)
        check("it enhances gimp", field(fields, "Enhances") == "gimp", fields)
        check("it recommends nothing of the viewer's", not field(fields, "Recommends"), fields)
        check("its own summary", field(fields, "Description").startswith("GIMP plug-in"), fields)
        control = run(["dpkg-deb", "-I", deb]).stdout
        check("no maintainer scripts",
              not re.search(r"\b(preinst|postinst|prerm|postrm)\b", control), control)
        result = run(["lintian", "--display-info", "--no-tag-display-limit", deb], timeout=600)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        check("lintian reports no errors", not errors and result.returncode in (0, 1),
              "\n".join(errors) or result.stderr)
        print("lintian:\n" + result.stdout, flush=True)

        viewer = built_package(build)
        viewer_listing = run(["dpkg-deb", "-c", viewer]).stdout
        check("the viewer's package holds no part of the plug-in",
              "/gimp/" not in viewer_listing and PACKAGE not in viewer_listing)
        viewer_fields = run(["dpkg-deb", "-f", viewer]).stdout
        check("the viewer's package suggests the plug-in's",
              PACKAGE in field(viewer_fields, "Suggests"), viewer_fields)
        pulled = [name for name in ("Depends", "Pre-Depends", "Recommends")
                  if "gimp" in field(viewer_fields, name)]
        check("installing the viewer does not pull in GIMP", not pulled, viewer_fields)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    harness.main(parser)
