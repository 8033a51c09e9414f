import os
import shutil
import subprocess
import sys
import unittest

import fetch_sources
from apt_standin import StandInApt, record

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

class ShowsrcParsing(unittest.TestCase):
    def test_versions_of_the_named_package_newest_first(self):
        versions = fetch_sources.newest_first(fetch_sources.parse_showsrc(SHOWSRC_ZLIB, "zlib"))
        self.assertEqual(versions, ["1:1.2.13.dfsg-1+deb12u1", "1:1.2.13.dfsg-1"])

    def test_epochs_and_tildes_order_as_dpkg_does(self):
        versions = ["1.9.5-4", "1:0.1-1", "1.9.5~rc1-1", "1.10-1"]
        self.assertEqual(fetch_sources.newest_first(versions),
                         ["1:0.1-1", "1.10-1", "1.9.5-4", "1.9.5~rc1-1"])


class FetchWithStandInApt(StandInApt, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.dest = os.path.join(self.root, "src")
        self.showsrc("zlib", SHOWSRC_ZLIB)
        self.showsrc("tinyxml", record("tinyxml", "2.6.2-6"))

    def run_fetch(self, *packages):
        return subprocess.run([sys.executable, SCRIPT, self.dest, *packages],
                              env=self.env, capture_output=True, text=True)

    def test_newest_versions_that_download_are_taken_and_named(self):
        self.set_failing("zlib=1:1.2.13.dfsg-1+deb12u1")
        run = self.run_fetch("zlib", "tinyxml")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.splitlines(), [
            "zlib 1:1.2.13.dfsg-1 zlib_1.2.13.dfsg-1.dsc 1:1.2.13.dfsg-1+deb12u1",
            "tinyxml 2.6.2-6 tinyxml_2.6.2-6.dsc 2.6.2-6"])
        self.assertIn("zlib: took 1:1.2.13.dfsg-1", run.stderr)
        self.assertIn("1:1.2.13.dfsg-1+deb12u1: E: Failed to fetch some archives.", run.stderr)
        self.assertNotIn("tinyxml", run.stderr)
        # Only the complete downloads are there: no scratch folder, nothing of
        # the version that broke off.
        self.assertEqual(sorted(os.listdir(self.dest)), [
            "tinyxml_2.6.2-6.debian.tar.xz", "tinyxml_2.6.2-6.dsc", "tinyxml_2.6.2.orig.tar.xz",
            "zlib_1.2.13.dfsg-1.debian.tar.xz", "zlib_1.2.13.dfsg-1.dsc", "zlib_1.2.13.dfsg.orig.tar.xz"])

    def test_a_package_with_no_version_that_downloads_stops_with_its_name(self):
        self.set_failing("zlib=1:1.2.13.dfsg-1+deb12u1", "zlib=1:1.2.13.dfsg-1")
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

    def test_a_held_version_gives_way_only_to_a_newer_one_that_downloads(self):
        old, new = "1:1.2.13.dfsg-1", "1:1.2.13.dfsg-1+deb12u1"
        new_files = ["zlib_1.2.13.dfsg-1+deb12u1.debian.tar.xz", "zlib_1.2.13.dfsg-1+deb12u1.dsc",
                     "zlib_1.2.13.dfsg.orig.tar.xz"]
        cases = [
            # argument, failing versions, line printed, versions asked of apt-get, files got
            (f"zlib>{old}", [], f"zlib {new} zlib_1.2.13.dfsg-1+deb12u1.dsc {new}", [new], new_files),
            # Offline, say: the held version is not downloaded again, and that is no error.
            (f"zlib>{old}", [f"zlib={new}", f"zlib={old}"], f"zlib {old} - {new}", [new], []),
            (f"zlib>{new}", [], f"zlib {new} - {new}", [], []),
        ]
        for arg, failing, line, asked, files in cases:
            with self.subTest(arg=arg, failing=failing):
                shutil.rmtree(self.dest, ignore_errors=True)
                self.set_failing(*failing)
                run = self.run_fetch(arg)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stdout.splitlines(), [line])
                self.assertEqual(self.calls(), [f"zlib={v}" for v in asked])
                self.assertEqual(sorted(os.listdir(self.dest)), files)


if __name__ == "__main__":
    unittest.main()
