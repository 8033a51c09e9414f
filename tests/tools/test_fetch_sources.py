import os
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

import fetch_sources

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "fetch_sources.py")

# As `apt-cache showsrc zlib` prints it on a machine with a security suite:
# the binary-named record of another source package comes first, the newest
# version is not first, and the same version can be listed twice.
SHOWSRC_ZLIB = """\
Package: zlib
Binary: zlib1g, zlib1g-dev, minizip
Version: 1:1.2.13.dfsg-1
Maintainer: Somebody <somebody@example.test>
Files:
 0123 1234 zlib_1.2.13.dfsg-1.dsc

Package: zlib
Binary: zlib1g, zlib1g-dev, minizip
Version: 1:1.2.13.dfsg-1+deb12u1
Files:
 0123 1234 zlib_1.2.13.dfsg-1+deb12u1.dsc

Package: zlib
Version: 1:1.2.13.dfsg-1

Package: zlib-ng
Version: 2.0.0-1
"""

# The stand-in apt: `apt-cache showsrc` answers from recorded files, and
# `apt-get source` writes a package's files into the current folder unless
# the version is listed as failing, in which case it writes a partial tarball
# first and then fails, as a download that breaks off does.
APT_CACHE = """\
#!/bin/sh
cat "$STANDIN/showsrc-$2" 2>/dev/null
"""
APT_GET = """\
#!/bin/sh
for last; do :; done
pkg=${last%%=*}; version=${last#*=}; upstream=${version#*:}
echo partial > "${pkg}_${upstream%%-*}.orig.tar.xz"
if grep -qx "$last" "$STANDIN/failing" 2>/dev/null; then
  echo "E: Failed to fetch some archives." >&2; exit 100
fi
echo debian > "${pkg}_${upstream}.debian.tar.xz"
echo dsc > "${pkg}_${upstream}.dsc"
"""


def record(package, *versions):
    return "\n".join(f"Package: {package}\nVersion: {v}\n" for v in versions)


class ShowsrcParsing(unittest.TestCase):
    def test_versions_of_the_named_package_newest_first(self):
        versions = fetch_sources.newest_first(fetch_sources.parse_showsrc(SHOWSRC_ZLIB, "zlib"))
        self.assertEqual(versions, ["1:1.2.13.dfsg-1+deb12u1", "1:1.2.13.dfsg-1"])

    def test_epochs_and_tildes_order_as_dpkg_does(self):
        versions = ["1.9.5-4", "1:0.1-1", "1.9.5~rc1-1", "1.10-1"]
        self.assertEqual(fetch_sources.newest_first(versions),
                         ["1:0.1-1", "1.10-1", "1.9.5-4", "1.9.5~rc1-1"])


class FetchWithStandInApt(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.tmp.name
        self.standin = os.path.join(root, "standin")
        self.bin = os.path.join(root, "bin")
        self.dest = os.path.join(root, "src")
        os.makedirs(self.standin)
        os.makedirs(self.bin)
        for name, text in (("apt-cache", APT_CACHE), ("apt-get", APT_GET)):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
        self.showsrc("zlib", SHOWSRC_ZLIB)
        self.showsrc("tinyxml", record("tinyxml", "2.6.2-6"))

    def tearDown(self):
        self.tmp.cleanup()

    def showsrc(self, package, text):
        with open(os.path.join(self.standin, f"showsrc-{package}"), "w") as f:
            f.write(text)

    def make_failing(self, *package_versions):
        with open(os.path.join(self.standin, "failing"), "a") as f:
            f.write("".join(f"{pv}\n" for pv in package_versions))

    def run_fetch(self, *packages):
        env = dict(os.environ, STANDIN=self.standin, PATH=self.bin + os.pathsep + os.environ["PATH"])
        return subprocess.run([sys.executable, SCRIPT, self.dest, *packages],
                              env=env, capture_output=True, text=True)

    def test_newest_versions_that_download_are_taken_and_named(self):
        self.make_failing("zlib=1:1.2.13.dfsg-1+deb12u1")
        run = self.run_fetch("zlib", "tinyxml")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.splitlines(), [
            "zlib 1:1.2.13.dfsg-1 zlib_1.2.13.dfsg-1.dsc",
            "tinyxml 2.6.2-6 tinyxml_2.6.2-6.dsc"])
        self.assertIn("zlib: took 1:1.2.13.dfsg-1", run.stderr)
        self.assertIn("1:1.2.13.dfsg-1+deb12u1: E: Failed to fetch some archives.", run.stderr)
        self.assertNotIn("tinyxml", run.stderr)
        # Only the complete downloads are there: no scratch folder, nothing of
        # the version that broke off.
        self.assertEqual(sorted(os.listdir(self.dest)), [
            "tinyxml_2.6.2-6.debian.tar.xz", "tinyxml_2.6.2-6.dsc", "tinyxml_2.6.2.orig.tar.xz",
            "zlib_1.2.13.dfsg-1.debian.tar.xz", "zlib_1.2.13.dfsg-1.dsc", "zlib_1.2.13.dfsg.orig.tar.xz"])

    def test_a_package_with_no_version_that_downloads_stops_with_its_name(self):
        self.make_failing("zlib=1:1.2.13.dfsg-1+deb12u1", "zlib=1:1.2.13.dfsg-1")
        run = self.run_fetch("tinyxml", "zlib")
        self.assertEqual(run.returncode, 1)
        self.assertIn("source package zlib cannot be downloaded at any version", run.stderr)
        self.assertEqual(sorted(os.listdir(self.dest)), [
            "tinyxml_2.6.2-6.debian.tar.xz", "tinyxml_2.6.2-6.dsc", "tinyxml_2.6.2.orig.tar.xz"])

    def test_a_package_the_archive_does_not_list_stops_with_its_name(self):
        run = self.run_fetch("curl")
        self.assertEqual(run.returncode, 1)
        self.assertIn("source package curl: apt-cache showsrc lists no version", run.stderr)
        self.assertEqual(os.listdir(self.dest), [])


if __name__ == "__main__":
    unittest.main()
