import os
import tempfile
import unittest

import apt_deb_src

DEB822_MIRROR = """\
Types: deb
# a comment inside the stanza
URIs: http://mirror.example.test/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: http://proxy.example.test:3142/debian-security
Suites: bookworm-security
Components: main

Types: deb
Enabled: no
URIs: http://disabled.example.test/debian
Suites: bookworm
Components: main

Types: deb-src
URIs: http://only-src.example.test/debian
Suites: bookworm
Components: main
"""

ONE_LINE = """\
# deb http://commented.example.test/debian bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/local.gpg] http://mirror.example.test/debian bookworm main non-free
deb-src http://already-src.example.test/debian bookworm main
deb file:/srv/local-repo ./   # a flat repository
"""


class DebSrcDerivation(unittest.TestCase):
    def root_with(self, files):
        root = tempfile.mkdtemp()
        for rel, text in files.items():
            path = os.path.join(root, "etc/apt", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return root

    def test_deb822_keeps_mirror_suites_components_and_keyring(self):
        entries = apt_deb_src.deb_src_entries(self.root_with({"sources.list.d/debian.sources": DEB822_MIRROR}))
        self.assertEqual(entries, [
            {"URIs": "http://mirror.example.test/debian", "Suites": "bookworm bookworm-updates",
             "Components": "main contrib", "Signed-By": "/usr/share/keyrings/debian-archive-keyring.gpg"},
            {"URIs": "http://proxy.example.test:3142/debian-security", "Suites": "bookworm-security",
             "Components": "main"},
        ])

    def test_one_line_form_with_options_and_flat_repository(self):
        entries = apt_deb_src.deb_src_entries(self.root_with({"sources.list": ONE_LINE}))
        self.assertEqual(entries, [
            {"URIs": "http://mirror.example.test/debian", "Suites": "bookworm",
             "Components": "main non-free", "Signed-By": "/etc/apt/keyrings/local.gpg"},
            {"URIs": "file:/srv/local-repo", "Suites": "./"},
        ])

    def test_output_is_deb822_of_type_deb_src(self):
        text = apt_deb_src.format_deb822([
            {"URIs": "http://m.example.test/d", "Suites": "s", "Components": "main", "Signed-By": "/k.gpg"},
            {"URIs": "http://n.example.test/d", "Suites": "t"}])
        self.assertEqual(text,
                         "Types: deb-src\nURIs: http://m.example.test/d\nSuites: s\nComponents: main\n"
                         "Signed-By: /k.gpg\n\nTypes: deb-src\nURIs: http://n.example.test/d\nSuites: t\n")

    def test_inline_keyring_block_is_kept_whole(self):
        text = "Types: deb\nURIs: http://m.example.test/d\nSuites: s\nComponents: main\n" \
               "Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n abc\n"
        entries = apt_deb_src.parse_deb822(text)
        self.assertEqual(entries[0]["Signed-By"], "\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n abc")

    def test_no_deb_entry_is_a_clear_error(self):
        root = self.root_with({"sources.list.d/src-only.sources":
                               "Types: deb-src\nURIs: http://x.example.test/d\nSuites: s\n"})
        self.assertEqual(apt_deb_src.main(["apt_deb_src.py", root]), 1)


if __name__ == "__main__":
    unittest.main()
