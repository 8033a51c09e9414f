"""A stand-in apt on PATH for the tests of the source fetching: no network.

`apt-cache showsrc` answers from recorded files, and `apt-get source` writes
a package's files into the current folder, its .dsc listing them with their
sizes, unless the version is listed as failing, in which case it writes a
partial tarball first and then fails, as a download that breaks off does.
Every `apt-get source` is noted in the file "calls".
"""
import os
import stat
import tempfile

APT_CACHE = """\
#!/bin/sh
cat "$STANDIN/showsrc-$2" 2>/dev/null
"""
APT_GET = """\
#!/bin/sh
for last; do :; done
echo "$last" >> "$STANDIN/calls"
pkg=${last%%=*}; version=${last#*=}; upstream=${version#*:}
orig=${pkg}_${upstream%%-*}.orig.tar.xz; debian=${pkg}_${upstream}.debian.tar.xz
echo partial > "$orig"
if grep -qx "$last" "$STANDIN/failing" 2>/dev/null; then
  echo "E: Failed to fetch some archives." >&2; exit 100
fi
echo "$version" > "$debian"
{ echo "Source: $pkg"; echo "Version: $version"; echo "Files:"
  for f in "$orig" "$debian"; do echo " 0 $(wc -c < "$f") $f"; done
} > "${pkg}_${upstream}.dsc"
"""


def record(package, *versions):
    return "\n".join(f"Package: {package}\nVersion: {v}\n" for v in versions)


class StandInApt:
    """Mixin for a TestCase: self.root is an empty folder, self.env puts the stand-in first on PATH."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.standin = os.path.join(self.root, "standin")
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(self.standin)
        os.makedirs(bin_dir)
        for name, text in (("apt-cache", APT_CACHE), ("apt-get", APT_GET)):
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
        self.env = dict(os.environ, STANDIN=self.standin, PATH=bin_dir + os.pathsep + os.environ["PATH"])

    def tearDown(self):
        self.tmp.cleanup()

    def showsrc(self, package, text):
        with open(os.path.join(self.standin, f"showsrc-{package}"), "w") as f:
            f.write(text)

    def set_failing(self, *package_versions):
        with open(os.path.join(self.standin, "failing"), "w") as f:
            f.write("".join(f"{pv}\n" for pv in package_versions))

    def calls(self):
        """The `apt-get source` arguments since the last look."""
        path = os.path.join(self.standin, "calls")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            lines = f.read().splitlines()
        os.remove(path)
        return lines
