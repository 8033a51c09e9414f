#!/usr/bin/env python3
"""Downloads Debian source packages, each at the newest version the archive serves.

    fetch_sources.py DEST PACKAGE[>VERSION]...

An archive can list a version whose files it does not serve (a security
suite's sources, say, while its binaries install fine), and `apt-get source`
of several packages at once then fails as a whole and leaves what it got.
So each package is fetched on its own, newest version first as
`apt-cache showsrc` lists them, into a scratch folder; only a complete
download is moved into DEST, its .dsc last, so a .dsc in DEST always stands
beside all of its files. When a newer version could not be had, one line on
stderr names the version taken and why. A package that downloads at no
version ends the run with exit code 1 and a message naming it.

Prints "PACKAGE VERSION DSC" on stdout for every package fetched.
"""
import functools
import os
import shutil
import subprocess
import sys
import tempfile


def log(text):
    print(f"[deps] {text}", file=sys.stderr, flush=True)


def parse_showsrc(text, package):
    """Versions of source PACKAGE in an `apt-cache showsrc` text, in order met."""
    versions = []
    for record in text.split("\n\n"):
        fields = {}
        for line in record.splitlines():
            if line[:1] in (" ", "\t") or ":" not in line:
                continue
            key, _, value = line.partition(":")
            fields[key.strip()] = value.strip()
        if fields.get("Package") == package and fields.get("Version"):
            if fields["Version"] not in versions:
                versions.append(fields["Version"])
    return versions


def compare_versions(a, b):
    if a == b:
        return 0
    newer = subprocess.run(["dpkg", "--compare-versions", a, "gt", b]).returncode == 0
    return 1 if newer else -1


def newest_first(versions):
    return sorted(versions, key=functools.cmp_to_key(compare_versions), reverse=True)


def available_versions(package):
    run = subprocess.run(["apt-cache", "showsrc", package], capture_output=True, text=True)
    return newest_first(parse_showsrc(run.stdout, package))


def download(package, version, scratch):
    """Downloads one version into the empty folder SCRATCH; the error text, or None."""
    run = subprocess.run(["apt-get", "source", "--download-only", "-qq", f"{package}={version}"],
                         cwd=scratch, capture_output=True, text=True)
    if run.returncode != 0:
        lines = (run.stderr or run.stdout).strip().splitlines()
        return lines[-1] if lines else f"apt-get exited with {run.returncode}"
    if not [f for f in os.listdir(scratch) if f.endswith(".dsc")]:
        return "no .dsc was downloaded"
    return None


def move_complete(scratch, dest):
    """Moves a finished download into DEST, its .dsc last; returns the .dsc's name."""
    names = sorted(os.listdir(scratch), key=lambda n: n.endswith(".dsc"))
    for name in names:
        os.replace(os.path.join(scratch, name), os.path.join(dest, name))
    return [n for n in names if n.endswith(".dsc")][0]


def fetch(package, dest, held=None):
    """(version, dsc name or None, newest version listed) of the newest version that
    downloads, trying only versions newer than HELD if given; raises SystemExit if
    none downloads and nothing is held."""
    versions = available_versions(package)
    if held is not None:
        versions = [v for v in versions if compare_versions(v, held) > 0]
        if not versions:
            return held, None, held
    elif not versions:
        raise SystemExit(f"[deps] source package {package}: apt-cache showsrc lists no version "
                         "(is a deb-src entry configured?)")
    failures = []
    for version in versions:
        scratch = tempfile.mkdtemp(prefix=f".part-{package}-", dir=dest)
        try:
            error = download(package, version, scratch)
            if error is None:
                dsc = move_complete(scratch, dest)
                if failures:
                    log(f"{package}: took {version}, since newer versions could not be downloaded "
                        f"({describe(failures)})")
                return version, dsc, versions[0]
            failures.append((version, error))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    if held is not None:
        log(f"{package}: keeping {held}, since newer versions could not be downloaded ({describe(failures)})")
        return held, None, versions[0]
    raise SystemExit(f"[deps] source package {package} cannot be downloaded at any version "
                     f"({describe(failures)})")


def describe(failures):
    return "; ".join(f"{v}: {e}" for v, e in failures)


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    dest = argv[1]
    os.makedirs(dest, exist_ok=True)
    for arg in argv[2:]:
        package, held_named, held = arg.partition(">")
        version, dsc, newest = fetch(package, dest, held if held_named else None)
        print(f"{package} {version} {dsc or '-'} {newest}", flush=True)


if __name__ == "__main__":
    main(sys.argv)
