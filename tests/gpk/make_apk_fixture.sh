#!/bin/sh
# Builds one fixture APK from its folder with aapt and records aapt's own
# reading of it, the oracle of the APK reader's tests.
#   make_apk_fixture.sh <aapt> <framework-res.apk> <fixture folder> <apk out> <badging out>
set -e
"$1" package -f -M "$3/AndroidManifest.xml" -S "$3/res" -I "$2" -F "$4"
"$1" dump badging "$4" > "$5"
