#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the viewer need; does nothing when all are there.
# Every optional part is listed here: `make test` configures with QUORVEX_REQUIRE_ALL, which fails
# when one of them would be skipped. `install-deps.sh --list` prints the packages and installs nothing.
# `install-deps.sh --web` installs only what `make web` needs (emscripten, Node and npm, CMake and
# make), not the native project's toolkits; `--web --list` prints those.
set -euo pipefail
web=0
list=0
for argument in "$@"; do
    case "$argument" in
        --web) web=1 ;;
        --list) list=1 ;;
        *) echo "usage: $0 [--web] [--list]" >&2; exit 2 ;;
    esac
done
# The web edition's build: Debian's emscripten compiles the codec module (configured by CMake);
# Node runs the site's build, with the libraries npm installs from package-lock.json. A Node that
# came with its own npm keeps it.
web_packages=(cmake make emscripten nodejs)
command -v npm >/dev/null 2>&1 || web_packages+=(npm)
packages=(cmake g++ make pkg-config qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
          libcli11-dev nlohmann-json3-dev
          xvfb xauth xdotool x11-apps imagemagick clang clang-tidy libclang-rt-14-dev python3 python3-xlib
          python3-pil fonts-dejavu-core)
# stb_image: the oracle the tests hold the import's TGA reader against.
packages+=(libstb-dev)
# The windows' text font; the desktop files' validators, MIME tools and the Debian packaging tools.
packages+=(fonts-liberation2 desktop-file-utils shared-mime-info appstream xdg-utils libglib2.0-bin
           lintian dpkg-dev file)
# xdg-open's MIME lookup where no desktop environment answers (mimetype); the thumbnail service
# (tumbler) and the private session bus its test runs it on.
packages+=(libfile-mimeinfo-perl tumbler dbus-daemon dbus-bin)
# The accessibility bus and its Python bindings: the viewer's end-to-end test reads the tooltips
# shown from the accessibility tree, as a screen reader does.
packages+=(at-spi2-core gir1.2-atspi-2.0 python3-gi)

# The format plugins (GdkPixbuf and Qt 5 development files), and the programs their tests read
# .til files with: GdkPixbuf from Python and its thumbnailer, Eye of GNOME and qimgv on a session bus.
packages+=(libgdk-pixbuf-2.0-dev qtbase5-dev python3-gi gir1.2-gdkpixbuf-2.0 libgdk-pixbuf2.0-bin
           eog qimgv dbus-daemon)
# The Python package quorvex_til (Debian's Python 3 headers and pybind11).
packages+=(python3-dev pybind11-dev)
# The web edition (above); the page's tests run Debian's Chromium and, where it is installed,
# Firefox ESR, driven from Node (npm installs the drivers and axe-core from package-lock.json).
packages+=("${web_packages[@]}" chromium firefox-esr)
# The GIMP plug-in (libgimp's development files), and GIMP itself, which its test drives headless.
packages+=(libgimp2.0-dev gimp)

[ "$web" -eq 1 ] && packages=("${web_packages[@]}")
if [ "$list" -eq 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
