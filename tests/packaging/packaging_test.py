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

Python's standard library only. Ends with "packaging: N passed, M failed" and a non-zero status
when anything failed.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

from deb_package import built_package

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

passed = []
failed = []


def check(name, ok, detail=""):
    (passed if ok else failed).append(name)
    print(f"{'ok  ' if ok else 'FAIL'} {name}{'' if ok else ': ' + detail}", flush=True)


def run(args, env=None, timeout=300, cwd=None):
    return subprocess.run(args, env=env, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def check_install(build, destdir):
    result = run(["cmake", "--install", build, "--prefix", "/usr/local", "--strip"],
                 env=dict(os.environ, DESTDIR=destdir))
    check("cmake --install into a DESTDIR", result.returncode == 0, result.stderr)
    prefix = os.path.join(destdir, "usr/local")
    for relative in INSTALLED_FILES:
        path = os.path.join(prefix, relative)
        check(f"installed {relative}", os.path.isfile(path) and os.path.getsize(path) > 0,
              "missing or empty")
    for program in ("bin/tilviewer", "bin/tilconv"):
        check(f"{program} is executable", os.access(os.path.join(prefix, program), os.X_OK))
    for n in ICON_SIZES:
        path = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png")
        if os.path.isfile(path):
            with open(path, "rb") as f:
                head = f.read(24)
            size = (int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big"))
            check(f"{n} px icon is a {n} x {n} PNG",
                  head[:8] == b"\x89PNG\r\n\x1a\n" and size == (n, n), f"{size}")
    path = os.path.join(prefix, "share/thumbnailers/tilviewer.thumbnailer")
    if os.path.isfile(path):
        with open(path) as f:
            check("thumbnailer entry runs tilconv --thumbnail", f.read() == THUMBNAILER)
    return prefix


def check_validators(prefix):
    desktop = os.path.join(prefix, f"share/applications/{APP_ID}.desktop")
    result = run(["desktop-file-validate", desktop])
    check("desktop-file-validate is clean", result.returncode == 0 and not result.stdout.strip(),
          result.stdout + result.stderr)
    with open(desktop) as f:
        entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    categories = entry.get("Categories", "").split(";")
    check("desktop entry: Graphics and Viewer",
          "Graphics" in categories and "Viewer" in categories, entry.get("Categories", ""))
    check("desktop entry: Exec takes a file", entry.get("Exec") == "tilviewer %f",
          entry.get("Exec", ""))
    check("desktop entry: the .til type", TIL_TYPE in entry.get("MimeType", "").split(";"))
    check("desktop entry: the icon of the theme", entry.get("Icon") == APP_ID)
    metainfo = os.path.join(prefix, f"share/metainfo/{APP_ID}.metainfo.xml")
    result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    output = result.stdout + result.stderr
    check("appstreamcli validate is clean",
          result.returncode == 0 and not re.search(r"^[EWIP]:", output, re.M), output)
    with open(metainfo) as f:
        text = f.read()
    check("metainfo id matches the desktop entry",
          f"<id>{APP_ID}</id>" in text and f">{APP_ID}.desktop</launchable>" in text)


def check_mime(prefix, samples, work):
    data = os.path.join(work, "xdg-data")
    os.makedirs(os.path.join(data, "mime/packages"))
    shutil.copy(os.path.join(prefix, f"share/mime/packages/{APP_ID}.xml"),
                os.path.join(data, "mime/packages"))
    result = run(["update-mime-database", data + "/mime"])
    check("update-mime-database takes the package", result.returncode == 0, result.stderr)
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
        check(f"xdg-mime: {name} is {expected}", result.stdout.strip() == expected,
              f"got {result.stdout.strip()!r} {result.stderr.strip()}")


def check_contested_mime(prefix, samples, work):
    # One database holding Debian's MIME package and ours, as on a system with the .deb
    # installed: our globs must outweigh the Flash movie's *.spl for every tool that reads it.
    data = os.path.join(work, "xdg-merged")
    packages = os.path.join(data, "mime/packages")
    os.makedirs(packages)
    shutil.copy("/usr/share/mime/packages/freedesktop.org.xml", packages)
    shutil.copy(os.path.join(prefix, f"share/mime/packages/{APP_ID}.xml"), packages)
    result = run(["update-mime-database", data + "/mime"])
    check("update-mime-database merges ours with Debian's", result.returncode == 0, result.stderr)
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
            check(f"{tool}: {name} is {expected} beside Debian's types", got == expected,
                  f"got {result.stdout.strip()!r} {result.stderr.strip()}")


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


def check_version_and_licence(prefix, source):
    version, date = stated_version(source)
    for program in ("tilconv", "tilviewer"):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        result = run([os.path.join(prefix, "bin", program), "--version"], env=env, timeout=30)
        check(f"{program} --version says {version}",
              result.returncode == 0 and re.search(rf"(^|\s){re.escape(version)}$",
                                                   result.stdout.strip()) is not None,
              result.stdout + result.stderr)
    with open(os.path.join(prefix, f"share/metainfo/{APP_ID}.metainfo.xml")) as f:
        metainfo = f.read()
    check("metainfo names the release", f'<release version="{version}" date="{date}"/>' in metainfo,
          metainfo)
    check("metainfo: MIT licence", "<project_license>MIT</project_license>" in metainfo)
    # The machine-readable copyright file carries the very text of LICENSE (Debian calls the
    # MIT licence "Expat").
    with open(os.path.join(prefix, f"share/doc/{PACKAGE}/copyright")) as f:
        copyright_text = f.read()
    with open(os.path.join(source, "LICENSE")) as f:
        licence = f.read()
    check("copyright: the machine-readable format",
          copyright_text.startswith(
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
    check("copyright: every file under the Expat licence",
          re.search(r"^Files: \*\nCopyright: 2026 The Quorvex til viewer developers\n"
                    r"License: Expat$", copyright_text, re.M) is not None, copyright_text)
    check("LICENSE: MIT, 2026, the project's developers",
          licence.startswith("MIT License\n\nCopyright (c) 2026 The Quorvex til viewer developers\n"))
    stanza = copyright_text.split("\nLicense: Expat\n", 2)[-1]
    stanza_text = "\n".join("" if line == " ." else line[1:] for line in stanza.splitlines())
    licence_text = licence.split("\n\n", 2)[2]
    check("copyright and LICENSE hold the same licence text",
          stanza_text.split() == licence_text.split())


def check_man_pages(prefix, source):
    for program in ("tilconv", "tilviewer"):
        binary = os.path.join(prefix, "bin", program)
        # No display: a viewer that did not know --help would stop at once, not open a window.
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        try:
            result = run([binary, "--help"], env=env, timeout=30)
            help_text = result.stdout
        except subprocess.TimeoutExpired:
            check(f"{program} --help ends", False, "still running after 30 s")
            continue
        installed = man_text(os.path.join(prefix, f"share/man/man1/{program}.1.gz"))
        version, date = stated_version(source)
        written = man_text(os.path.join(source, "doc", f"{program}.1.in"))
        written = written.replace("@PROJECT_VERSION@", version)
        written = written.replace("@QUORVEX_RELEASE_DATE@", date)
        check(f"{program}(1) installed as written, with the version filled in", installed == written)
        check(f"{program}(1) states version {version} of {date}",
              f'.TH {program.upper()} 1 "{date}" "Quorvex til viewer {version}"' in installed)
        missing = sorted(long_options(help_text) - long_options(installed))
        check(f"{program}(1) describes every option of {program} --help", not missing,
              f"not in the manual page: {' '.join(missing)}")
        check(f"{program}(1) names its program", f".TH {program.upper()} 1" in installed)
    # The converter's help has options to compare, so the comparison above is not empty.
    result = run([os.path.join(prefix, "bin/tilconv"), "--help"])
    check("tilconv --help prints its long options",
          {"--output", "--format", "--help", "--version"} <= long_options(result.stdout))


def check_deb(build, source):
    deb = built_package(build)
    listing = run(["dpkg-deb", "-c", deb]).stdout
    listed = {line.split()[-1].lstrip(".") for line in listing.splitlines() if line.strip()}
    for relative in INSTALLED_FILES:
        check(f"the package holds /usr/{relative}", f"/usr/{relative}" in listed)
    fields = run(["dpkg-deb", "-f", deb]).stdout
    check("package fields: name, section, maintainer, dependencies",
          re.search(rf"^Package: {PACKAGE}$", fields, re.M) is not None and
          re.search(r"^Section: graphics$", fields, re.M) is not None and
          re.search(r"^Maintainer: .+<.+@.+>$", fields, re.M) is not None and
          re.search(r"^Depends: .*libqt6widgets6.*", fields, re.M) is not None and
          re.search(r"^Depends: .*libpng16-16.*", fields, re.M) is not None, fields)
    version, _ = stated_version(source)
    check(f"package version {version}-1", re.search(rf"^Version: {re.escape(version)}-1$", fields,
                                                     re.M) is not None, fields)
    recommends = re.search(r"^Recommends: (.*)$", fields, re.M)
    recommended = {r.strip() for r in recommends.group(1).split(",")} if recommends else set()
    check("package recommends mimetype and Qt's desktop platform themes",
          {"libfile-mimeinfo-perl", "qt6-gtk-platformtheme",
           "qt6-xdgdesktopportal-platformtheme"} <= recommended, fields)
    control = run(["dpkg-deb", "-I", deb]).stdout
    check("no maintainer scripts",
          not re.search(r"\b(preinst|postinst|prerm|postrm)\b", control), control)
    result = run(["lintian", "--display-info", "--no-tag-display-limit", deb], timeout=600)
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    check("lintian reports no errors", not errors and result.returncode in (0, 1),
          "\n".join(errors) or result.stderr)
    # Built with Debian's hardening flags: fortified functions, relro, bindnow, PIE.
    hardening = [line for line in result.stdout.splitlines() if " hardening-" in line]
    check("lintian reports no hardening tags", not hardening, "\n".join(hardening))
    print("lintian:\n" + result.stdout, flush=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, source = (os.path.abspath(a) for a in sys.argv[1:])
    with tempfile.TemporaryDirectory(prefix="packaging-test-") as work:
        destdir = os.path.join(work, "root")
        prefix = check_install(build, destdir)
        check_validators(prefix)
        check_mime(prefix, os.path.join(source, "samples"), work)
        check_contested_mime(prefix, os.path.join(source, "samples"), work)
        check_man_pages(prefix, source)
        check_version_and_licence(prefix, source)
        check_deb(build, source)
    print(f"packaging: {len(passed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
