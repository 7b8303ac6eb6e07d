#!/usr/bin/env python3
"""What `make install` and `make deb` deliver, checked with the desktop's own tools.

    packaging_test.py BUILD_DIR SOURCE_DIR

Installs the build into a temporary DESTDIR and finds every file; validates the desktop entry
(desktop-file-validate) and the AppStream metainfo (appstreamcli); registers the MIME package in
a temporary XDG data folder (update-mime-database) and asks xdg-mime for the type of every sample,
also under upper-case names, and again with Debian's own MIME package in the same database (as
the .deb installs it), through gio, xdg-mime and mimetype; checks that every long option the
programs' --help texts print is described in their manual pages; checks that the version stated
once in CMakeLists.txt reaches both programs' --version, the manual pages, the metainfo and the
package, and that the licence is the same in LICENSE and the package's copyright file; lists the
Debian package of the same build (made by the ctest fixture deb_package) with dpkg-deb, reads its
fields (dependencies, recommendations) and runs lintian on it (no errors, no hardening tags).

Python's standard library only; runs on the tests' harness (tests/support/harness.py).
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support"))
import harness  # noqa: E402
from deb_package import built_package  # noqa: E402

APP_ID = "io.github.quorvex.tilviewer"
PACKAGE = "quorvex-tilviewer"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
TIL_TYPE = "image/x-quorvex-til"
PALETTE_TYPE = "application/x-quorvex-palette"

# Every file an installation holds, relative to the prefix.
INSTALLED_FILES = [
    "bin/tilviewer",
    "bin/tilconv",
    "share/man/man1/tilviewer.1.gz",
    "share/man/man1/tilconv.1.gz",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    f"share/mime/packages/{APP_ID}.xml",
    "share/thumbnailers/tilviewer.thumbnailer",
    f"share/doc/{PACKAGE}/copyright",
    f"share/doc/{PACKAGE}/changelog.Debian.gz",
] + [f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES]

# Names a file manager meets, and the type each must get. The names in upper or mixed case are
# copies of the samples: the globs match in any case.
MIME_CASES = [
    ("landscape.til", "landscape.til", TIL_TYPE),
    ("gradient16.til", "gradient16.til", TIL_TYPE),
    ("gem.til", "gem.til", TIL_TYPE),
    ("ball.til", "ball.til", TIL_TYPE),
    ("ball.til", "BALL.TIL", TIL_TYPE),
    ("gem.til", "Gem.Til", TIL_TYPE),
    ("7.spl", "7.spl", PALETTE_TYPE),
    ("7.spl", "12.SPL", PALETTE_TYPE),
    ("pal.alt", "pal.alt", PALETTE_TYPE),
    ("pal.alt", "PAL.COOL", PALETTE_TYPE),
]

# Names whose glob Debian's own MIME package gives to another type at the default weight.
CONTESTED_CASES = [
    ("7.spl", "7.spl", PALETTE_TYPE),
    ("7.spl", "12.SPL", PALETTE_TYPE),
    ("ball.til", "ball.til", TIL_TYPE),
]

THUMBNAILER = ("[Thumbnailer Entry]\nTryExec=tilconv\nExec=tilconv --thumbnail %s %i %o\n"
               "MimeType=image/x-quorvex-til;\n")


def run(args, env=None, timeout=300):
    """The harness's run, with the longer wait that installing and lintian need."""
    return harness.run(args, env=env, timeout=timeout)


class Packaging(unittest.TestCase):
    """One installation into a DESTDIR, read by every test; the package of the same build."""

    @classmethod
    def setUpClass(cls):
        cls.build = os.path.abspath(harness.args.build)
        cls.source = os.path.abspath(harness.args.source)
        cls.samples = os.path.join(cls.source, "samples")
        cls.work = harness.work_folder("packaging-test-")
        destdir = os.path.join(cls.work, "root")
        cls.install = run(["cmake", "--install", cls.build, "--prefix", "/usr/local", "--strip"],
                          env=dict(os.environ, DESTDIR=destdir))
        cls.prefix = os.path.join(destdir, "usr/local")

    def test_install(self):
        result, prefix = self.install, self.prefix
        with self.subTest("cmake --install into a DESTDIR"):
            self.assertTrue(result.returncode == 0, result.stderr)
        for relative in INSTALLED_FILES:
            path = os.path.join(prefix, relative)
            with self.subTest(f"installed {relative}"):
                self.assertTrue(os.path.isfile(path) and os.path.getsize(path) > 0,
                                "missing or empty")
        for program in ("bin/tilviewer", "bin/tilconv"):
            with self.subTest(f"{program} is executable"):
                self.assertTrue(os.access(os.path.join(prefix, program), os.X_OK))
        for n in ICON_SIZES:
            path = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png")
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    head = f.read(24)
                size = (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))
                with self.subTest(f"{n} px icon is a {n} x {n} PNG"):
                    self.assertTrue(head[:8] == b"\x89PNG\r\n\x1a\n" and size == (n, n), f"{size}")
        path = os.path.join(prefix, "share/thumbnailers/tilviewer.thumbnailer")
        if os.path.isfile(path):
            with open(path) as f:
                with self.subTest("thumbnailer entry runs tilconv --thumbnail"):
                    self.assertTrue(f.read() == THUMBNAILER)

    def test_validators(self):
        prefix = self.prefix
        desktop = os.path.join(prefix, f"share/applications/{APP_ID}.desktop")
        result = run(["desktop-file-validate", desktop])
        with self.subTest("desktop-file-validate is clean"):
            self.assertTrue(result.returncode == 0 and not result.stdout.strip(),
                            result.stdout + result.stderr)
        with open(desktop) as f:
            entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        categories = entry.get("Categories", "").split(";")
        with self.subTest("desktop entry: Graphics and Viewer"):
            self.assertTrue("Graphics" in categories and "Viewer" in categories,
                            entry.get("Categories", ""))
        with self.subTest("desktop entry: Exec takes a file"):
            self.assertTrue(entry.get("Exec") == "tilviewer %f", entry.get("Exec", ""))
        with self.subTest("desktop entry: the .til type"):
            self.assertTrue(TIL_TYPE in entry.get("MimeType", "").split(";"))
        with self.subTest("desktop entry: the icon of the theme"):
            self.assertTrue(entry.get("Icon") == APP_ID)
        metainfo = os.path.join(prefix, f"share/metainfo/{APP_ID}.metainfo.xml")
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
        output = result.stdout + result.stderr
        with self.subTest("appstreamcli validate is clean"):
            self.assertTrue(result.returncode == 0 and not re.search(r"^[EWIP]:", output, re.M),
                            output)
        with open(metainfo) as f:
            text = f.read()
        with self.subTest("metainfo id matches the desktop entry"):
            self.assertIn(f"<id>{APP_ID}</id>", text)
            self.assertIn(f">{APP_ID}.desktop</launchable>", text)

    def test_mime(self):
        prefix, samples, work = self.prefix, self.samples, self.work
        data = os.path.join(work, "xdg-data")
        os.makedirs(os.path.join(data, "mime/packages"))
        shutil.copy(os.path.join(prefix, f"share/mime/packages/{APP_ID}.xml"),
                    os.path.join(data, "mime/packages"))
        result = run(["update-mime-database", data + "/mime"])
        with self.subTest("update-mime-database takes the package"):
            self.assertTrue(result.returncode == 0, result.stderr)
        files = os.path.join(work, "files")
        os.makedirs(files)
        # xdg-mime asks the desktop's own tool; with GNOME's (gio) it reads the shared-mime-info
        # database of the XDG data folders, like every file manager.
        env = dict(os.environ, XDG_DATA_HOME=data, XDG_DATA_DIRS=f"{data}:/usr/share",
                   XDG_CURRENT_DESKTOP="GNOME", HOME=work)
        for sample, name, expected in MIME_CASES:
            path = os.path.join(files, name)
            shutil.copy(os.path.join(samples, sample), path)
            result = run(["xdg-mime", "query", "filetype", path], env=env, timeout=60)
            with self.subTest(f"xdg-mime: {name} is {expected}"):
                self.assertTrue(result.stdout.strip() == expected,
                                f"got {result.stdout.strip()!r} {result.stderr.strip()}")

    def test_contested_mime(self):
        prefix, samples, work = self.prefix, self.samples, self.work
        # One database holding Debian's MIME package and ours, as on a system with the .deb
        # installed: our globs must outweigh the Flash movie's *.spl for every tool that reads it.
        data = os.path.join(work, "xdg-merged")
        packages = os.path.join(data, "mime/packages")
        os.makedirs(packages)
        shutil.copy("/usr/share/mime/packages/freedesktop.org.xml", packages)
        shutil.copy(os.path.join(prefix, f"share/mime/packages/{APP_ID}.xml"), packages)
        result = run(["update-mime-database", data + "/mime"])
        with self.subTest("update-mime-database merges ours with Debian's"):
            self.assertTrue(result.returncode == 0, result.stderr)
        files = os.path.join(work, "contested")
        os.makedirs(files)
        base = {k: v for k, v in os.environ.items() if k != "XDG_CURRENT_DESKTOP"}
        base.update(XDG_DATA_HOME=data, XDG_DATA_DIRS=data, HOME=work)
        tools = [
            ("gio", ["gio", "info", "-a", "standard::content-type"], base),
            ("xdg-mime with GNOME", ["xdg-mime", "query", "filetype"],
             dict(base, XDG_CURRENT_DESKTOP="GNOME")),
            # With no desktop environment xdg-mime asks mimetype (libfile-mimeinfo-perl).
            ("xdg-mime with no desktop", ["xdg-mime", "query", "filetype"], base),
            ("mimetype", ["mimetype", "-b"], base),
        ]
        for sample, name, expected in CONTESTED_CASES:
            path = os.path.join(files, name)
            shutil.copy(os.path.join(samples, sample), path)
            for tool, command, env in tools:
                result = run(command + [path], env=env, timeout=60)
                got = result.stdout.strip().split()[-1] if result.stdout.strip() else ""
                with self.subTest(f"{tool}: {name} is {expected} beside Debian's types"):
                    self.assertTrue(got == expected,
                                    f"got {result.stdout.strip()!r} {result.stderr.strip()}")

    def test_version_and_licence(self):
        prefix, source = self.prefix, self.source
        version, date = stated_version(source)
        for program in ("tilconv", "tilviewer"):
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            result = run([os.path.join(prefix, "bin", program), "--version"], env=env, timeout=30)
            with self.subTest(f"{program} --version says {version}"):
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout.strip(), rf"(^|\s){re.escape(version)}$")
        with open(os.path.join(prefix, f"share/metainfo/{APP_ID}.metainfo.xml")) as f:
            metainfo = f.read()
        with self.subTest("metainfo names the release"):
            self.assertTrue(f'<release version="{version}" date="{date}"/>' in metainfo, metainfo)
        with self.subTest("metainfo: MIT licence"):
            self.assertTrue("<project_license>MIT</project_license>" in metainfo)
        # The machine-readable copyright file carries the very text of LICENSE (Debian calls the
        # MIT licence "Expat").
        with open(os.path.join(prefix, f"share/doc/{PACKAGE}/copyright")) as f:
            copyright_text = f.read()
        with open(os.path.join(source, "LICENSE")) as f:
            licence = f.read()
        with self.subTest("copyright: the machine-readable format"):
            self.assertTrue(copyright_text.startswith(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        with self.subTest("copyright: every file under the Expat licence"):
            self.assertRegex(copyright_text, re.compile(
                r"^Files: \*\nCopyright: 2026 The Quorvex til viewer developers\n"
                r"License: Expat$", re.M))
        with self.subTest("LICENSE: MIT, 2026, the project's developers"):
            self.assertTrue(licence.startswith(
                "MIT License\n\nCopyright (c) 2026 The Quorvex til viewer developers\n"))
        stanza = copyright_text.split("\nLicense: Expat\n", 2)[-1]
        stanza_text = "\n".join("" if line == " ." else line[1:] for line in stanza.splitlines())
        licence_text = licence.split("\n\n", 2)[2]
        with self.subTest("copyright and LICENSE hold the same licence text"):
            self.assertTrue(stanza_text.split() == licence_text.split())

    def test_man_pages(self):
        prefix, source = self.prefix, self.source
        for program in ("tilconv", "tilviewer"):
            binary = os.path.join(prefix, "bin", program)
            # No display: a viewer that did not know --help would stop at once, not open a window.
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            try:
                result = run([binary, "--help"], env=env, timeout=30)
                help_text = result.stdout
            except subprocess.TimeoutExpired:
                with self.subTest(f"{program} --help ends"):
                    self.assertTrue(False, "still running after 30 s")
                continue
            installed = man_text(os.path.join(prefix, f"share/man/man1/{program}.1.gz"))
            version, date = stated_version(source)
            written = man_text(os.path.join(source, "doc", f"{program}.1.in"))
            written = written.replace("@PROJECT_VERSION@", version)
            written = written.replace("@QUORVEX_RELEASE_DATE@", date)
            with self.subTest(f"{program}(1) installed as written, with the version filled in"):
                self.assertTrue(installed == written)
            with self.subTest(f"{program}(1) states version {version} of {date}"):
                self.assertIn(f'.TH {program.upper()} 1 "{date}" "Quorvex til viewer {version}"',
                              installed)
            missing = sorted(long_options(help_text) - long_options(installed))
            with self.subTest(f"{program}(1) describes every option of {program} --help"):
                self.assertTrue(not missing, f"not in the manual page: {' '.join(missing)}")
            with self.subTest(f"{program}(1) names its program"):
                self.assertTrue(f".TH {program.upper()} 1" in installed)
        # The converter's help has options to compare, so the comparison above is not empty.
        result = run([os.path.join(prefix, "bin/tilconv"), "--help"])
        with self.subTest("tilconv --help prints its long options"):
            self.assertLessEqual({"--output", "--format", "--help", "--version"},
                                 long_options(result.stdout))

    def test_deb(self):
        build, source = self.build, self.source
        deb = built_package(build)
        listing = run(["dpkg-deb", "-c", deb]).stdout
        listed = {line.split()[-1].lstrip(".") for line in listing.splitlines() if line.strip()}
        for relative in INSTALLED_FILES:
            with self.subTest(f"the package holds /usr/{relative}"):
                self.assertTrue(f"/usr/{relative}" in listed)
        fields = run(["dpkg-deb", "-f", deb]).stdout
        with self.subTest("package fields: name, section, maintainer, dependencies"):
            self.assertTrue(re.search(rf"^Package: {PACKAGE}$", fields, re.M) is not None and
                  re.search(r"^Section: graphics$", fields, re.M) is not None and
                  re.search(r"^Maintainer: .+<.+@.+>$", fields, re.M) is not None and
                  re.search(r"^Depends: .*libqt6widgets6.*", fields, re.M) is not None and
                  re.search(r"^Depends: .*libpng16-16.*", fields, re.M) is not None, fields)
        version, _ = stated_version(source)
        with self.subTest(f"package version {version}-1"):
            self.assertTrue(re.search(rf"^Version: {re.escape(version)}-1$", fields,
                                                             re.M) is not None, fields)
        recommends = re.search(r"^Recommends: (.*)$", fields, re.M)
        recommended = {r.strip() for r in recommends.group(1).split(",")} if recommends else set()
        with self.subTest("package recommends mimetype and Qt's desktop platform themes"):
            self.assertTrue({"libfile-mimeinfo-perl", "qt6-gtk-platformtheme",
                   "qt6-xdgdesktopportal-platformtheme"} <= recommended, fields)
        control = run(["dpkg-deb", "-I", deb]).stdout
        with self.subTest("no maintainer scripts"):
            self.assertTrue(not re.search(r"\b(preinst|postinst|prerm|postrm)\b", control), control)
        result = run(["lintian", "--display-info", "--no-tag-display-limit", deb], timeout=600)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        with self.subTest("lintian reports no errors"):
            self.assertTrue(not errors and result.returncode in (0, 1),
                            "\n".join(errors) or result.stderr)
        # Built with Debian's hardening flags: fortified functions, relro, bindnow, PIE.
        hardening = [line for line in result.stdout.splitlines() if " hardening-" in line]
        with self.subTest("lintian reports no hardening tags"):
            self.assertTrue(not hardening, "\n".join(hardening))
        print("lintian:\n" + result.stdout, flush=True)


def long_options(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", text))


def man_text(path):
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    # Roff writes a minus as \- and switches fonts with \fB, \fI, \fR, \fP.
    return re.sub(r"\\f[BIRP]", "", data.decode().replace("\\-", "-"))


def stated_version(source):
    """The version and release date, stated once in CMakeLists.txt."""
    with open(os.path.join(source, "CMakeLists.txt")) as f:
        text = f.read()
    version = re.search(r"project\(\S+ VERSION (\S+)", text).group(1)
    date = re.search(r"set\(QUORVEX_RELEASE_DATE (\S+)\)", text).group(1)
    return version, date


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="What make install and make deb deliver.")
    parser.add_argument("build")
    parser.add_argument("source")
    harness.main(parser)
