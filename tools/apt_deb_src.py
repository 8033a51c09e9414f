#!/usr/bin/env python3
"""Prints deb-src entries (deb822) for the machine's own binary package sources.

`apt-get source` needs a deb-src entry for every archive the binaries come
from. Taking the URIs, suites, components and keyring from the configured
deb entries keeps a mirror or proxy the machine is set up with, instead of
going around it. Exits 1 with a message when no deb entry is configured.
"""
import glob
import os
import sys


def parse_one_line(text):
    """Entries of a one-line sources.list text as dicts of deb822 fields."""
    entries = []
    for raw in text.splitlines():
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        kind, _, rest = line.partition(" ")
        if kind != "deb":
            continue
        options = {}
        rest = rest.strip()
        if rest.startswith("["):
            opts, _, rest = rest[1:].partition("]")
            for opt in opts.split():
                key, _, value = opt.partition("=")
                options[key.lower()] = value
        words = rest.split()
        if len(words) < 2:
            continue
        entry = {"URIs": words[0], "Suites": words[1]}
        if len(words) > 2:
            entry["Components"] = " ".join(words[2:])
        if "signed-by" in options:
            entry["Signed-By"] = options["signed-by"]
        entries.append(entry)
    return entries


def parse_deb822(text):
    """Stanzas of a deb822 .sources text that carry the type deb."""
    entries = []
    for stanza in _stanzas(text):
        types = stanza.get("types", "").split()
        if "deb" not in types or stanza.get("enabled", "yes").lower() == "no":
            continue
        if not stanza.get("uris") or not stanza.get("suites"):
            continue
        entry = {"URIs": stanza["uris"], "Suites": stanza["suites"]}
        if stanza.get("components"):
            entry["Components"] = stanza["components"]
        if stanza.get("signed-by"):
            entry["Signed-By"] = stanza["signed-by"]
        entries.append(entry)
    return entries


def _stanzas(text):
    stanza, key = {}, None
    for raw in text.splitlines():
        if raw.startswith("#"):
            continue
        if not raw.strip():
            if stanza:
                yield stanza
            stanza, key = {}, None
        elif raw[0] in " \t" and key:
            # A folded value, such as an inline keyring block.
            stanza[key] += "\n" + raw.rstrip()
        else:
            name, _, value = raw.partition(":")
            key = name.strip().lower()
            stanza[key] = value.strip()
    if stanza:
        yield stanza


def deb_src_entries(root="/"):
    etc = os.path.join(root, "etc/apt")
    entries = []
    one_line = [os.path.join(etc, "sources.list")]
    one_line += sorted(glob.glob(os.path.join(etc, "sources.list.d/*.list")))
    for path in one_line:
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                entries += parse_one_line(f.read())
    for path in sorted(glob.glob(os.path.join(etc, "sources.list.d/*.sources"))):
        with open(path, encoding="utf-8", errors="replace") as f:
            entries += parse_deb822(f.read())
    return entries


def format_deb822(entries):
    out = []
    for entry in entries:
        lines = ["Types: deb-src"]
        lines += ["%s: %s" % (k, entry[k]) for k in ("URIs", "Suites", "Components", "Signed-By") if k in entry]
        out.append("\n".join(lines))
    return "\n\n".join(out) + "\n"


def main(argv):
    root = argv[1] if len(argv) > 1 else "/"
    entries = deb_src_entries(root)
    if not entries:
        sys.stderr.write("no deb entry in %s: configure the machine's package sources first\n"
                         % os.path.join(root, "etc/apt"))
        return 1
    sys.stdout.write(format_deb822(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
