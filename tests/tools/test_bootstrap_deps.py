"""The source cache of tools/bootstrap-deps.sh over the stand-in apt: its fetch
steps run as its main runs them, once per run of a case."""
import os
import subprocess
import unittest

from apt_standin import StandInApt, record

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "bootstrap-deps.sh")
FETCH_STEPS = '. "$1"; SOURCE_PACKAGES=(zlib tinyxml); fetch_sources; if [ "$CI" = true ]; then prove_sources; fi'

OLD, NEW, TINYXML = "zlib=1:1.2.13.dfsg-1", "zlib=1:1.2.13.dfsg-1+deb12u1", "tinyxml=2.6.2-6"
OLD_FILES = ["zlib_1.2.13.dfsg-1.debian.tar.xz", "zlib_1.2.13.dfsg-1.dsc", "zlib_1.2.13.dfsg.orig.tar.xz"]
NEW_FILES = ["zlib_1.2.13.dfsg-1+deb12u1.debian.tar.xz", "zlib_1.2.13.dfsg-1+deb12u1.dsc",
             "zlib_1.2.13.dfsg.orig.tar.xz"]
TINYXML_FILES = ["tinyxml_2.6.2-6.debian.tar.xz", "tinyxml_2.6.2-6.dsc", "tinyxml_2.6.2.orig.tar.xz"]


def run(ci=False, failing=()):
    return ("run", ci, failing)


def remove(name):
    return ("edit", lambda src: os.remove(os.path.join(src, name)))


def cut_short(name):
    return ("edit", lambda src: os.truncate(os.path.join(src, name), 1))


CASES = [
    # what, steps, the last run's exit status, versions it asked apt-get for, source files cached
    ("a failed fetch keeps what downloaded",
     [run(failing=[TINYXML])], 1, [NEW, TINYXML], NEW_FILES),
    ("a failed fetch under CI leaves nothing behind",
     [run(), run(ci=True, failing=[TINYXML])], 1, [NEW, TINYXML], NEW_FILES + TINYXML_FILES),
    ("a .dsc without its files is fetched again",
     [run(), remove("zlib_1.2.13.dfsg.orig.tar.xz"), run()], 0, [NEW], NEW_FILES + TINYXML_FILES),
    ("a file cut short is fetched again",
     [run(), cut_short("tinyxml_2.6.2-6.debian.tar.xz"), run()], 0, [TINYXML], NEW_FILES + TINYXML_FILES),
    ("a later run tries the newest version again",
     [run(failing=[NEW]), run()], 0, [NEW], NEW_FILES + TINYXML_FILES),
    ("while the newest still fails, the older cached version stays without a download",
     [run(failing=[NEW]), run(failing=[NEW, OLD, TINYXML])], 0, [NEW], OLD_FILES + TINYXML_FILES),
    ("once the newest is cached, a later run downloads nothing",
     [run(failing=[NEW]), run(), run()], 0, [], NEW_FILES + TINYXML_FILES),
]


class SourceCache(StandInApt, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.showsrc("zlib", record("zlib", OLD[5:], NEW[5:]))
        self.showsrc("tinyxml", record("tinyxml", TINYXML[8:]))

    def run_fetch_steps(self, cache, tmp, ci, failing):
        self.set_failing(*failing)
        self.calls()
        env = dict(self.env, QEL_DEPS_CACHE=cache, TMPDIR=tmp, CI="true" if ci else "false")
        return subprocess.run(["bash", "-c", FETCH_STEPS, "bash", SCRIPT], env=env, capture_output=True, text=True)

    def test_cases(self):
        for n, (what, steps, status, asked, files) in enumerate(CASES):
            with self.subTest(what):
                cache, tmp = os.path.join(self.root, f"cache{n}"), os.path.join(self.root, f"tmp{n}")
                src = os.path.join(cache, "src")
                os.makedirs(tmp)
                for kind, *step in steps:
                    if kind == "edit":
                        step[0](src)
                    else:
                        last = self.run_fetch_steps(cache, tmp, *step)
                self.assertEqual(last.returncode, status, last.stderr)
                self.assertEqual(self.calls(), asked, last.stderr)
                self.assertEqual(sorted(f for f in os.listdir(src) if not f.startswith(".")), sorted(files))
                self.assertEqual([f for f in os.listdir(src) if f.startswith(".part-")], [])
                self.assertEqual(os.listdir(tmp), [])


if __name__ == "__main__":
    unittest.main()
