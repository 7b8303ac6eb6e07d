"""The Debian package of the build, made once a test run by the ctest fixture deb_package
(make_deb.cmake); the tests that read the package take it from here."""

import glob
import os


def built_package(build):
    """The path of the one .deb the fixture made in BUILD/test-deb."""
    debs = glob.glob(os.path.join(build, "test-deb", "*.deb"))
    if len(debs) != 1:
        raise RuntimeError(f"the deb_package test makes one .deb in {build}/test-deb; found {debs}")
    return debs[0]
