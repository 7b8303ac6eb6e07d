#!/usr/bin/env python3
"""Where `make install` and the Debian package put the format plugins, checked against the
toolkits' own answers.

    plugins_packaging_test.py BUILD_DIR SOURCE_DIR --qt6-read QT6_READ --qt5-read QT5_READ

Asks each toolkit where it looks for plugins (pkg-config's gdk_pixbuf_moduledir, qtpaths6 and
Qt 5's qmake for QT_INSTALL_PLUGINS), installs the build with the prefix /usr/local and with /usr
into temporary DESTDIRs and finds each plugin below the prefix at that folder (exactly the
toolkit's folder for /usr); gdk-pixbuf-query-loaders takes the installed loader, and the installed
Qt plugins read a sample through QImageReader (QT6_READ, QT5_READ: "-" when not built). Then, in
the Debian package (made by the ctest fixture deb_package; the packaging test runs lintian on it):
dpkg-deb -c lists the plugins at the toolkits' folders, Debian's libgdk-pixbuf package watches the
loaders' folder with a trigger (so the package needs no script of its own), and the package
depends on the toolkits' libraries.

Ends with "plugin packaging: N passed, M failed" and a non-zero status when anything failed.
"""

import glob
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "plugins"))
from plugin_support import check, run, summary  # noqa: E402
from deb_package import built_package  # noqa: E402

LOADER = "libpixbufloader-til.so"
QT_PLUGIN = "libquorvex-til.so"


def toolkit_folders():
    """{name: absolute folder the toolkit loads the plugin from on this system}."""
    folders = {}
    moduledir = run(["pkg-config", "--variable=gdk_pixbuf_moduledir", "gdk-pixbuf-2.0"])
    if moduledir.returncode == 0 and moduledir.stdout.strip():
        folders["gdk-pixbuf"] = os.path.join(moduledir.stdout.strip(), LOADER)
    qt6 = run(["qtpaths6", "--query", "QT_INSTALL_PLUGINS"])
    if qt6.returncode == 0 and qt6.stdout.strip():
        folders["qt6"] = os.path.join(qt6.stdout.strip(), "imageformats", QT_PLUGIN)
    qt5 = run(["/usr/lib/qt5/bin/qmake", "-query", "QT_INSTALL_PLUGINS"])
    if qt5.returncode == 0 and qt5.stdout.strip():
        folders["qt5"] = os.path.join(qt5.stdout.strip(), "imageformats", QT_PLUGIN)
    return folders


def install(build, destdir, prefix):
    result = run(["cmake", "--install", build, "--prefix", prefix, "--strip"],
                 env=dict(os.environ, DESTDIR=destdir), timeout=300)
    check(f"cmake --install with the prefix {prefix}", result.returncode == 0, result.stderr)


def check_installs(build, source, work, folders, readers):
    # /usr/local: each plugin at its toolkit's folder, taken relative to /usr.
    local = os.path.join(work, "local")
    install(build, local, "/usr/local")
    for name, path in folders.items():
        relative = os.path.relpath(path, "/usr")
        installed = os.path.join(local, "usr/local", relative)
        check(f"{name}: make install puts the plugin at /usr/local/{relative}",
              os.path.isfile(installed), installed)
    # /usr: exactly where the toolkits look.
    usr = os.path.join(work, "usr")
    install(build, usr, "/usr")
    for name, path in folders.items():
        check(f"{name}: installed for /usr at {path}", os.path.isfile(usr + path))
    if "gdk-pixbuf" in folders:
        query = run(["pkg-config", "--variable=gdk_pixbuf_query_loaders", "gdk-pixbuf-2.0"])
        result = run([query.stdout.strip(), usr + folders["gdk-pixbuf"]])
        check("gdk-pixbuf-query-loaders takes the installed loader",
              result.returncode == 0 and '"image/x-quorvex-til"' in result.stdout,
              result.stdout + result.stderr)
    for name, reader in readers.items():
        if name not in folders or not reader:
            continue
        plugins = os.path.dirname(os.path.dirname(usr + folders[name]))
        out = os.path.join(work, name + "-out")
        os.makedirs(out)
        env = dict(os.environ, QT_PLUGIN_PATH=plugins, QT_QPA_PLATFORM="offscreen")
        sample = os.path.join(source, "samples", "landscape.til")
        result = run([reader, out, sample], env=env)
        check(f"{name}: the installed plugin reads a sample through QImageReader",
              "\tok\t" in result.stdout and "320x200" in result.stdout,
              result.stdout + result.stderr)


def check_deb(build, folders):
    deb = built_package(build)
    listing = run(["dpkg-deb", "-c", deb]).stdout
    listed = {line.split()[-1].lstrip(".") for line in listing.splitlines() if line.strip()}
    for name, path in folders.items():
        check(f"{name}: the package holds {path}", path in listed)
    if "gdk-pixbuf" in folders:
        # The loader cache is written again by the trigger of Debian's libgdk-pixbuf package,
        # which watches this folder.
        triggers = ""
        for path in glob.glob("/var/lib/dpkg/info/libgdk-pixbuf-2.0-0*.triggers"):
            with open(path) as f:
                triggers += f.read()
        folder = os.path.dirname(folders["gdk-pixbuf"])
        check("libgdk-pixbuf's trigger watches the folder the loader is in",
              re.search(rf"^interest(-noawait)?\s+{re.escape(folder)}\s*$", triggers, re.M)
              is not None, triggers)
    control = run(["dpkg-deb", "-I", deb]).stdout
    check("no maintainer scripts: the toolkit's own trigger refreshes the loader cache",
          not re.search(r"\b(preinst|postinst|prerm|postrm)\b", control), control)
    fields = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
    for name, library in (("gdk-pixbuf", "libgdk-pixbuf-2.0-0"), ("qt5", "libqt5gui5"),
                          ("qt6", "libqt6gui6")):
        if name in folders:
            check(f"the package depends on {library}", library in fields, fields)


def main():
    if len(sys.argv) != 7 or sys.argv[3] != "--qt6-read" or sys.argv[5] != "--qt5-read":
        print(__doc__, file=sys.stderr)
        return 2
    build, source = (os.path.abspath(a) for a in sys.argv[1:3])
    readers = {name: None if path == "-" else path
               for name, path in (("qt6", sys.argv[4]), ("qt5", sys.argv[6]))}
    built = {"gdk-pixbuf": glob.glob(os.path.join(build, "plugins/gdk-pixbuf", LOADER)),
             "qt6": glob.glob(os.path.join(build, "plugins/qt6/imageformats", QT_PLUGIN)),
             "qt5": glob.glob(os.path.join(build, "plugins/qt5/imageformats", QT_PLUGIN))}
    folders = {name: path for name, path in toolkit_folders().items() if built.get(name)}
    check("at least one plugin is built", bool(folders), built)
    with tempfile.TemporaryDirectory(prefix="plugin-packaging-") as work:
        check_installs(build, source, work, folders, readers)
        check_deb(build, folders)
    return summary("plugin packaging")


if __name__ == "__main__":
    sys.exit(main())
