"""The Debian packages of the build, made once a test run by the ctest fixture deb_package
(make_deb.cmake): the viewer's, and in a build with the GIMP plug-in the plug-in's own; the tests
that read a package take it from here."""

import glob
import os


def _package(build, name):
    debs = glob.glob(os.path.join(build, "test-deb", f"{name}_*.deb"))
    if len(debs) > 1:
        raise RuntimeError(f"the deb_package test makes one {name} package; found {debs}")
    return debs[0] if debs else None


def built_package(build):
    """The path of the viewer's .deb the fixture made in BUILD/test-deb."""
    deb = _package(build, "quorvex-tilviewer")
    if deb is None:
        found = glob.glob(os.path.join(build, "test-deb", "*.deb"))
        raise RuntimeError(f"the deb_package test makes the viewer's .deb in {build}/test-deb; "
                           f"found {found}")
    return deb


def gimp_package(build):
    """The path of the GIMP plug-in's .deb, or None in a build without the plug-in."""
    return _package(build, "quorvex-til-gimp")
