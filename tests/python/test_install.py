"""What make install and the .deb deliver of the Python package: installed into a DESTDIR (under
/usr/local and under /usr) and unpacked from the Debian package, it imports in a plain python3
that knows nothing of the build tree, reads a sample through the module and through Pillow, and
the package names python3-pil as a suggestion only."""

import glob
import os
import subprocess
import sys
import textwrap
import unittest

import til_fixtures as fx

sys.path.insert(0, os.path.join(fx.SOURCE_DIR, "tests", "packaging"))
from deb_package import built_package  # noqa: E402

VERSION = f"{sys.version_info.major}.{sys.version_info.minor}"

# Run by the installed package: where it came from, and what it reads of a sample.
SCRIPT = textwrap.dedent("""
    import sys
    import quorvex_til
    from PIL import Image
    til = quorvex_til.open(sys.argv[1])
    with Image.open(sys.argv[1]) as im:
        im.load()
        print(quorvex_til.__file__)
        print(til.kind, til.size, im.mode, im.size, im.tobytes() == til.pixels)
""")


def plain_python(package_dir, sample):
    """python3 with only `package_dir` added to its path, started outside the source and build
    trees, with no user site folder."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("PYTHON")}
    env["PYTHONPATH"] = package_dir
    env["PYTHONNOUSERSITE"] = "1"
    env["PYTHONDONTWRITEBYTECODE"] = "1"  # the installed tree stays as it was installed
    return subprocess.run([sys.executable, "-c", SCRIPT, sample], env=env, cwd=fx.scratch(),
                          capture_output=True, text=True, timeout=120)


class Installed(unittest.TestCase):
    def check_imports_from(self, package_dir):
        self.assertTrue(os.path.isdir(os.path.join(package_dir, "quorvex_til")), package_dir)
        result = plain_python(package_dir, fx.fixture("gem.til"))
        self.assertEqual(result.returncode, 0, result.stderr)
        where, read = result.stdout.splitlines()
        self.assertTrue(where.startswith(package_dir + os.sep), where)
        self.assertEqual(read, "sprite (128, 112) P (128, 112) True")

    def test_make_install_into_a_destdir(self):
        for prefix, folder in (("/usr/local", f"lib/python{VERSION}/dist-packages"),
                               ("/usr", "lib/python3/dist-packages")):
            with self.subTest(prefix=prefix):
                destdir = fx.new_folder("destdir" + prefix.replace("/", "-"))
                env = dict(os.environ, DESTDIR=destdir)
                fx.run(["cmake", "--install", fx.BUILD_DIR, "--prefix", prefix, "--strip"],
                       env=env, timeout=600)
                package_dir = os.path.join(destdir + prefix, folder)
                self.check_imports_from(package_dir)
                files = sorted(os.listdir(os.path.join(package_dir, "quorvex_til")))
                self.assertEqual([f for f in files if not f.startswith("_codec")],
                                 ["TilImagePlugin.py", "__init__.py"])
                extension = glob.glob(os.path.join(package_dir, "quorvex_til", "_codec.*.so"))
                self.assertEqual(len(extension), 1, files)
                described = fx.run(["file", extension[0]]).stdout
                self.assertIn("stripped", described.replace("not stripped", ""), described)

    def test_debian_package(self):
        deb = built_package(fx.BUILD_DIR)
        fields = fx.run(["dpkg-deb", "-f", deb]).stdout
        self.assertRegex(fields, r"(?m)^Suggests: .*\bpython3-pil\b")
        self.assertNotRegex(fields, r"(?m)^(Depends|Recommends): .*python3-pil")
        self.assertRegex(fields, rf"(?m)^Recommends: .*\bpython3 \(>= {VERSION}\)")
        unpacked = fx.new_folder("deb-unpacked")
        fx.run(["dpkg-deb", "-x", deb, unpacked])
        self.check_imports_from(os.path.join(unpacked, "usr/lib/python3/dist-packages"))


class WithoutPybind11(unittest.TestCase):
    def test_the_build_leaves_the_package_out_and_says_so(self):
        build = fx.new_folder("no-pybind11")
        configure = ["cmake", "-S", fx.SOURCE_DIR, "-B", build, "-DQUORVEX_TESTS=OFF",
                     "-DQUORVEX_WITH_QT=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON"]
        result = fx.run(configure)
        self.assertIn("Python module quorvex_til: skipped (not found; install pybind11-dev)",
                      result.stdout)
        self.assertFalse(os.path.exists(os.path.join(build, "python", "package")))
        # make test's switch turns the same skip into a failed configuration.
        required = subprocess.run(configure + ["-DQUORVEX_REQUIRE_ALL=ON"], capture_output=True,
                                  text=True, timeout=600)
        self.assertNotEqual(required.returncode, 0, required.stdout)
        self.assertIn("Python module quorvex_til: not found (install pybind11-dev)",
                      " ".join(required.stderr.split()))


if __name__ == "__main__":
    unittest.main()
