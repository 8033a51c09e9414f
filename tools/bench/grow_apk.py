#!/usr/bin/env python3
"""Grows benchmark APKs one dimension at a time (tools/bench-apk-info.sh).

  grow_apk.py strings <app folder> <count>   count strings in the default
                                             configuration and in 40 locales
  grow_apk.py entries <apk> <count>          count small deflated assets
  grow_apk.py size <apk> <bytes>             one stored asset of that size
"""
import os
import sys
import zipfile

LOCALES = ['de', 'fr', 'es', 'it', 'ja', 'ko', 'ru', 'pt', 'nl', 'sv', 'da', 'fi', 'nb', 'pl', 'cs', 'hu',
           'tr', 'el', 'he', 'ar', 'th', 'vi', 'id', 'ms', 'hi', 'uk', 'ro', 'bg', 'hr', 'sk', 'sl', 'lt',
           'lv', 'et', 'ca', 'zh-rCN', 'zh-rTW', 'en-rGB', 'fr-rCA', 'pt-rBR']


def strings(folder, count):
    for locale in [None] + LOCALES:
        values = os.path.join(folder, 'res', 'values' + ('-' + locale if locale else ''))
        os.makedirs(values, exist_ok=True)
        with open(os.path.join(values, 'bench.xml'), 'w', encoding='utf-8') as f:
            f.write('<resources>\n')
            f.writelines('<string name="text_%d">Text %d in %s</string>\n' % (j, j, locale or 'default')
                         for j in range(count))
            f.write('</resources>\n')


def entries(apk, count):
    with zipfile.ZipFile(apk, 'a', zipfile.ZIP_DEFLATED) as z:
        for i in range(count):
            z.writestr('assets/set%03d/item%05d.txt' % (i % 100, i), ('level=%d;' % i) * 20)


def size(apk, total):
    block = bytes(1 << 20)
    with zipfile.ZipFile(apk, 'a', zipfile.ZIP_STORED) as z:
        with z.open(zipfile.ZipInfo('assets/data.bin'), 'w', force_zip64=total >= 0xFFFFFFFF) as f:
            for done in range(0, total, len(block)):
                f.write(block[:min(len(block), total - done)])


if __name__ == '__main__':
    {'strings': strings, 'entries': entries, 'size': size}[sys.argv[1]](sys.argv[2], int(sys.argv[3]))
