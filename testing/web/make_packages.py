#!/usr/bin/env python3
"""Builds the packages the web stand-in serves under /files/ (run at build
time): a real APK made with aapt, a GPK around it, a game-save package, an
icon and the stand-ins for the setup program and the Google-services
packages. The names and facts are those of catalog.py.

    make_packages.py <aapt> <framework-res.apk> <output folder>
"""

import base64
import json
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

import catalog
import textcode


def png(width, height, rgb):
    """A plain RGB picture in one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


MANIFEST = """<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android"
    package="{package}" android:versionCode="{code}" android:versionName="{version}">
  <uses-sdk android:minSdkVersion="8" android:targetSdkVersion="17"/>
  <application android:label="@string/app_name" android:icon="@drawable/icon">
    <activity android:name=".Main">
      <intent-filter>
        <action android:name="android.intent.action.MAIN"/>
        <category android:name="android.intent.category.LAUNCHER"/>
      </intent-filter>
    </activity>
  </application>
</manifest>
"""


def build_apk(aapt, framework, game, out):
    with tempfile.TemporaryDirectory() as source:
        os.makedirs(os.path.join(source, "res", "values"))
        os.makedirs(os.path.join(source, "res", "drawable"))
        with open(os.path.join(source, "AndroidManifest.xml"), "w", encoding="utf-8") as f:
            f.write(MANIFEST.format(package=game["package"], code=game["versionCode"], version=game["version"]))
        with open(os.path.join(source, "res", "values", "strings.xml"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<resources><string name="app_name">%s</string>'
                    "</resources>\n" % game["name"])
        with open(os.path.join(source, "res", "drawable", "icon.png"), "wb") as f:
            f.write(png(48, 48, (40, 120, 200)))
        subprocess.run([aapt, "package", "-f", "-M", os.path.join(source, "AndroidManifest.xml"),
                        "-S", os.path.join(source, "res"), "-I", framework, "-F", out],
                       check=True, stdout=subprocess.DEVNULL)


def build_gpk(apk_bytes, game, out):
    """A GPK: icon, text-coded manifest, the game's APK and its data folder,
    named after the package; the manifest names the phone folder that takes
    that folder's files."""
    manifest = {
        "apkBaseInfo": {"appName": game["name"], "appSize": len(apk_bytes), "packageName": game["package"],
                        "versionCode": game["versionCode"], "versionName": game["version"]},
        "dataBaseInfo": {"copyPath": "/sdcard/Android/obb/" + game["package"]},
        "gpkBaseInfo": {"cpuType": 0, "screenDensity": 15, "sdkVersion": 8},
        "gpkVersion": 1000,
    }
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("icon.png", png(48, 48, (200, 80, 40)))
        z.writestr("mainifest.dat", textcode.encode(json.dumps(manifest, ensure_ascii=False).encode("utf-8")))
        z.writestr("application.apk", apk_bytes)
        z.writestr(game["package"] + "/main.%d.%s.obb" % (game["versionCode"], game["package"]), b"o" * 200000)


def build_gsv(save, out):
    with tempfile.TemporaryDirectory() as work:
        db_path = os.path.join(work, "config.db")
        db = sqlite3.connect(db_path)
        db.executescript("create table fileattribute (icon text, name text);"
                         "create table gameattribute (name text, packageName text, versionName text);"
                         "create table author (name text);")
        icon = base64.encodebytes(png(32, 32, (60, 160, 60))).decode("ascii")
        db.execute("insert into fileattribute values (?, ?)", (icon, save["fileName"]))
        db.execute("insert into gameattribute values (?, ?, ?)", (save["appName"], save["packageName"],
                                                                 save["versionName"]))
        db.execute("insert into author values (?)", (save["author"],))
        db.commit()
        db.close()
        with open(db_path, "rb") as f:
            database = f.read()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("config.json", textcode.pairs(database))
        z.writestr("save/data.bin", b"saved game " * 100)


def main():
    aapt, framework, out_dir = sys.argv[1:4]
    os.makedirs(out_dir, exist_ok=True)
    apk = os.path.join(out_dir, catalog.APK["file"])
    build_apk(aapt, framework, catalog.APK, apk)
    with open(apk, "rb") as f:
        apk_bytes = f.read()
    inner = os.path.join(out_dir, "inner.apk.tmp")
    build_apk(aapt, framework, catalog.GPK, inner)
    with open(inner, "rb") as f:
        inner_bytes = f.read()
    os.remove(inner)
    build_gpk(inner_bytes, catalog.GPK, os.path.join(out_dir, catalog.GPK["file"]))
    build_gsv(catalog.SAVES[0], os.path.join(out_dir, catalog.SAVES[0]["file"]))
    with open(os.path.join(out_dir, catalog.ICON), "wb") as f:
        f.write(png(64, 64, (250, 180, 30)))
    # The setup program only has to arrive; its signature check rejects it.
    with open(os.path.join(out_dir, catalog.SETUP), "wb") as f:
        f.write(b"MZ" + b"\x00" * 4094)
    for name in catalog.GOOGLE_SERVICES.values():
        shutil.copyfile(apk, os.path.join(out_dir, name))


if __name__ == "__main__":
    main()
