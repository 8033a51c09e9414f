#!/usr/bin/env python3
"""Draws the skin package's PNG images into the folder given as argument.

Shapes are signed-distance functions, covered with one sample per pixel
(coverage = 0.5 - distance), which gives smooth edges without supersampling.
Image strips hold their states side by side: normal, hover, pressed,
disabled and, for check boxes, radio and tab buttons, checked.
"""
import math
import os
import struct
import sys
import zlib


def rgba(hexcolor, alpha=1.0):
    v = int(hexcolor.lstrip('#'), 16)
    return ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, alpha


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def blend(self, x, y, color, cover):
        r, g, b, a = color
        a *= cover
        if a <= 0:
            return
        p = self.px[y * self.w + x]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = (c * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def shape(self, sdf, color, box=None, offset=(0, 0)):
        """Fills where sdf(x, y) < 0; color is a tuple or a function (x, y)."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        ox, oy = offset
        x0, y0 = max(0, int(x0 + ox) - 1), max(0, int(y0 + oy) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1 + ox)) + 1), min(self.h, int(math.ceil(y1 + oy)) + 1)
        for y in range(y0, y1):
            for x in range(x0, x1):
                px, py = x + 0.5 - ox, y + 0.5 - oy
                d = sdf(px, py)
                cover = 0.5 - d
                if cover <= 0:
                    continue
                c = color(px, py) if callable(color) else color
                self.blend(x, y, c, min(1.0, cover))

    def save(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                raw += bytes((int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5), int(a * 255 + 0.5)))

        def chunk(tag, data):
            return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)

        png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
        with open(path, 'wb') as f:
            f.write(png)


# --- Distance functions -------------------------------------------------------------

def rrect(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return f


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, t):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - t / 2


def seg(ax, ay, bx, by, t):
    def f(x, y):
        px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
        k = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy or 1)))
        return math.hypot(px - dx * k, py - dy * k) - t / 2
    return f


def poly(points):
    """A convex polygon, points clockwise on screen (y down)."""
    edges = []
    n = len(points)
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        nx, ny = by - ay, ax - bx
        ln = math.hypot(nx, ny)
        edges.append((ax, ay, nx / ln, ny / ln))
    return lambda x, y: max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def arc(cx, cy, r, t, start, sweep):
    """A stroke of a circle from angle start over sweep (degrees, clockwise)."""
    def f(x, y):
        ang = (math.degrees(math.atan2(y - cy, x - cx)) - start) % 360
        if ang <= sweep:
            return abs(math.hypot(x - cx, y - cy) - r) - t / 2
        ends = [(cx + r * math.cos(math.radians(start + s)), cy + r * math.sin(math.radians(start + s)))
                for s in (0, sweep)]
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - t / 2
    return f


def vgrad(y0, y1, c0, c1):
    def f(x, y):
        k = max(0.0, min(1.0, (y - y0) / ((y1 - y0) or 1)))
        return tuple(c0[i] + (c1[i] - c0[i]) * k for i in range(4))
    return f


# --- Glyphs (drawn into a cell of size s at offset) --------------------------------------

def glyph_close(s, t):
    m = s * 0.32
    return union(seg(m, m, s - m, s - m, t), seg(s - m, m, m, s - m, t))


def glyph_min(s, t):
    return seg(s * 0.3, s * 0.5, s * 0.7, s * 0.5, t)


def glyph_menu(s, t):
    return union(*(seg(s * 0.3, s * k, s * 0.7, s * k, t) for k in (0.35, 0.5, 0.65)))


def glyph_arrow(s, t, left):
    a, b = (0.6, 0.38) if left else (0.4, 0.62)
    return union(seg(s * a, s * 0.25, s * b, s * 0.5, t), seg(s * b, s * 0.5, s * a, s * 0.75, t))


def glyph_refresh(s, t):
    c = s / 2
    head = poly([(c + s * 0.28, c - s * 0.3), (c + s * 0.34, c - s * 0.02), (c + s * 0.06, c - s * 0.08)])
    return union(arc(c, c, s * 0.26, t, 300, 300), head)


def glyph_home(s, t):
    roof = union(seg(s * 0.2, s * 0.5, s * 0.5, s * 0.22, t), seg(s * 0.5, s * 0.22, s * 0.8, s * 0.5, t))
    body = minus(rrect(s * 0.3, s * 0.45, s * 0.7, s * 0.8, 1), rrect(s * 0.3 + t, s * 0.45, s * 0.7 - t, s * 0.8 - t, 0))
    return union(roof, body)


def glyph_search(s, t):
    return union(ring(s * 0.44, s * 0.44, s * 0.2, t), seg(s * 0.58, s * 0.58, s * 0.76, s * 0.76, t * 1.3))


def glyph_user(s, t):
    head = circle(s * 0.5, s * 0.36, s * 0.16)
    body = minus(circle(s * 0.5, s * 0.95, s * 0.34), rrect(0, s * 0.96, s, s * 2, 0))
    return union(head, body)


def glyph_store(s, t):
    bag = rrect(s * 0.22, s * 0.36, s * 0.78, s * 0.82, s * 0.06)
    handle = minus(ring(s * 0.5, s * 0.36, s * 0.14, t), rrect(0, s * 0.36, s, s, 0))
    return union(minus(bag, rrect(s * 0.22 + t, s * 0.36 + t, s * 0.78 - t, s * 0.82 - t, 0)), handle)


def glyph_save(s, t):
    cloud = union(circle(s * 0.38, s * 0.56, s * 0.16), circle(s * 0.58, s * 0.46, s * 0.2),
                  rrect(s * 0.22, s * 0.56, s * 0.8, s * 0.72, s * 0.08))
    arrow = union(seg(s * 0.5, s * 0.5, s * 0.5, s * 0.9, t), seg(s * 0.38, s * 0.6, s * 0.5, s * 0.48, t),
                  seg(s * 0.62, s * 0.6, s * 0.5, s * 0.48, t))
    return union(minus(cloud, rrect(s * 0.44, s * 0.44, s * 0.56, s, 0)), arrow)


def glyph_pad(s, t):
    body = rrect(s * 0.14, s * 0.34, s * 0.86, s * 0.72, s * 0.17)
    cross = union(rrect(s * 0.26, s * 0.5, s * 0.42, s * 0.56, 0.5), rrect(s * 0.31, s * 0.45, s * 0.37, s * 0.61, 0.5))
    buttons = union(circle(s * 0.64, s * 0.49, s * 0.045), circle(s * 0.73, s * 0.57, s * 0.045))
    return minus(body, union(cross, buttons))


def glyph_phone(s, t):
    body = minus(rrect(s * 0.3, s * 0.12, s * 0.7, s * 0.88, s * 0.07), rrect(s * 0.3 + t, s * 0.2, s * 0.7 - t, s * 0.74, 0))
    return union(body, circle(s * 0.5, s * 0.81, t * 0.6))


def glyph_play(s, t):
    return poly([(s * 0.4, s * 0.3), (s * 0.7, s * 0.5), (s * 0.4, s * 0.7)])


def glyph_pause(s, t):
    return union(rrect(s * 0.36, s * 0.3, s * 0.45, s * 0.7, 0.5), rrect(s * 0.55, s * 0.3, s * 0.64, s * 0.7, 0.5))


def glyph_tick(s, t):
    return union(seg(s * 0.27, s * 0.52, s * 0.44, s * 0.68, t), seg(s * 0.44, s * 0.68, s * 0.74, s * 0.34, t))


def glyph_folder(s, t):
    return union(rrect(s * 0.14, s * 0.28, s * 0.5, s * 0.4, s * 0.04), rrect(s * 0.14, s * 0.34, s * 0.86, s * 0.76, s * 0.05))


def glyph_task(s, t):
    return union(seg(s * 0.5, s * 0.2, s * 0.5, s * 0.62, t), seg(s * 0.32, s * 0.46, s * 0.5, s * 0.64, t),
                 seg(s * 0.68, s * 0.46, s * 0.5, s * 0.64, t), seg(s * 0.24, s * 0.8, s * 0.76, s * 0.8, t))


# --- Palette ---------------------------------------------------------------------------------

BLUE = '#2d8cf0'
BLUE_DARK = '#1a6fd0'
GRAY = '#8a94a6'
LIGHT = '#dde3ea'
WHITE = '#ffffff'
GREEN = '#19be6b'
RED = '#ed4014'
ORANGE = '#ff9900'


def strip(name, w, h, frames, draw, out):
    c = Canvas(w * frames, h)
    for i in range(frames):
        draw(c, i, (i * w, 0))
    c.save(os.path.join(out, name + '.png'))


def single(name, w, h, draw, out):
    c = Canvas(w, h)
    draw(c)
    c.save(os.path.join(out, name + '.png'))


def header_button(glyph, hover_fill, w=24, h=24):
    """White glyph on the blue title bar; hover and pressed add a backdrop."""
    def draw(c, i, off):
        s = min(w, h)
        gx = off[0] + (w - s) / 2
        if i in (1, 2):
            fill = rgba(hover_fill, 0.92 if i == 1 else 1.0) if hover_fill == RED else rgba(WHITE, 0.18 if i == 1 else 0.28)
            c.shape(rrect(1, 1, w - 1, h - 1, 4), fill, (0, 0, w, h), off)
        c.shape(glyph(s, 1.7), rgba(WHITE, 0.5 if i == 3 else 1.0), (0, 0, s, s), (gx, off[1] + (h - s) / 2))
    return draw


def tool_button(glyph, w=20, h=20):
    """Grey glyph on a light bar, blue when hovered."""
    def draw(c, i, off):
        if i in (1, 2):
            c.shape(rrect(0.5, 0.5, w - 0.5, h - 0.5, 4), rgba(BLUE, 0.1 if i == 1 else 0.2), (0, 0, w, h), off)
        color = {0: rgba('#5f6b7c'), 1: rgba(BLUE), 2: rgba(BLUE_DARK), 3: rgba('#c3cad4')}[i]
        s = min(w, h)
        c.shape(glyph(s, 1.6), color, (0, 0, s, s), (off[0] + (w - s) / 2, off[1] + (h - s) / 2))
    return draw


def tab_strip(c, i, off):
    w, h = 106, 50
    if i == 1:
        c.shape(rrect(0, 0, w, h, 0), rgba(WHITE, 0.10), (0, 0, w, h), off)
    if i in (2, 4):
        c.shape(rrect(0, 0, w, h, 0), rgba(WHITE, 0.18), (0, 0, w, h), off)
        c.shape(rrect(w * 0.3, h - 4, w * 0.7, h, 1.5), rgba(WHITE), (0, h - 5, w, h), off)


def list_tab(c, i, off):
    w, h = 100, 39
    if i == 1:
        c.shape(rrect(0, 0, w, h, 0), rgba(BLUE, 0.06), (0, 0, w, h), off)
    if i in (2, 4):
        c.shape(rrect(0, 0, w, h, 0), rgba(WHITE), (0, 0, w, h), off)
        c.shape(rrect(w * 0.2, h - 3, w * 0.8, h, 1), rgba(BLUE), (0, h - 4, w, h), off)


def sub_tab(c, i, off):
    w, h = 70, 22
    fill = {1: rgba(BLUE, 0.12), 2: rgba(BLUE, 0.25), 4: rgba(BLUE)}.get(i)
    if fill:
        c.shape(rrect(0.5, 0.5, w - 0.5, h - 0.5, 11), fill, (0, 0, w, h), off)


def check_box(c, i, off, s=16):
    border = {0: '#b8c2cf', 1: BLUE, 2: BLUE_DARK, 3: '#d5dbe3', 4: BLUE}[i]
    c.shape(rrect(0.5, 0.5, s - 0.5, s - 0.5, 3), rgba(border), (0, 0, s, s), off)
    if i != 4:
        c.shape(rrect(1.5, 1.5, s - 1.5, s - 1.5, 2), rgba(WHITE if i != 3 else '#f2f4f7'), (0, 0, s, s), off)
    else:
        c.shape(glyph_tick(s, 2.0), rgba(WHITE), (0, 0, s, s), off)


def radio_box(c, i, off, s=16):
    border = {0: '#b8c2cf', 1: BLUE, 2: BLUE_DARK, 3: '#d5dbe3', 4: BLUE}[i]
    c.shape(circle(s / 2, s / 2, s / 2 - 0.5), rgba(border), (0, 0, s, s), off)
    c.shape(circle(s / 2, s / 2, s / 2 - 1.5), rgba(WHITE), (0, 0, s, s), off)
    if i == 4:
        c.shape(circle(s / 2, s / 2, s * 0.22), rgba(BLUE), (0, 0, s, s), off)


def round_icon(glyph, color, s=24):
    """An action icon of a list row: outlined normally, filled when hovered."""
    def draw(c, i, off):
        if i == 0:
            c.shape(ring(s / 2, s / 2, s / 2 - 1.2, 1.4), rgba(color), (0, 0, s, s), off)
            c.shape(glyph(s, 1.8), rgba(color), (0, 0, s, s), off)
        else:
            c.shape(circle(s / 2, s / 2, s / 2 - 0.5), rgba(color), (0, 0, s, s), off)
            c.shape(glyph(s, 1.8), rgba(WHITE), (0, 0, s, s), off)
    return draw


def spinner(s, frames, color, t):
    def draw(c, i, off):
        c.shape(ring(s / 2, s / 2, s / 2 - t, t), rgba(color, 0.15), (0, 0, s, s), off)
        c.shape(arc(s / 2, s / 2, s / 2 - t, t, i * 360 / frames - 90, 100), rgba(color), (0, 0, s, s), off)
    return draw


def busy_bar(color, frame, w=180, h=6):
    def draw(c):
        c.shape(rrect(0, 0, w, h, h / 2), rgba(color, 0.35))
        shift = frame * 6

        def stripes(x, y):
            return 0.0 if ((x + y + shift) % 12) < 6 else 1.0
        track = rrect(0, 0, w, h, h / 2)
        c.shape(lambda x, y: max(track(x, y), stripes(x, y)), rgba(color))
    return draw


def app_icon(c, s=48, off=(0, 0)):
    c.shape(rrect(1, 1, s - 1, s - 1, s * 0.22), vgrad(0, s, rgba('#4cc7f4'), rgba('#2d7ff0')), (0, 0, s, s), off)
    c.shape(glyph_pad(s, 2), rgba(WHITE), (0, 0, s, s), off)


def logo(c):
    s = 28
    c.shape(rrect(0, 0, s, s, 7), rgba(WHITE))
    c.shape(glyph_pad(s, 2), rgba(BLUE), (0, 0, s, s))


def phone_picture(c, w, h, connected):
    """A phone on a soft disc, with a cable when no phone is connected."""
    cx = w / 2
    c.shape(circle(cx, h * 0.42, min(w, h) * 0.34), rgba('#eaf3fe'))
    pw, ph = min(w, h) * 0.26, min(w, h) * 0.48
    x0, y0 = cx - pw / 2, h * 0.42 - ph / 2
    c.shape(rrect(x0, y0, x0 + pw, y0 + ph, pw * 0.14), rgba('#3d4a5c'))
    c.shape(rrect(x0 + 4, y0 + ph * 0.1, x0 + pw - 4, y0 + ph * 0.84, 2),
            vgrad(y0, y0 + ph, rgba('#7cc0ff'), rgba(BLUE)))
    c.shape(circle(cx, y0 + ph * 0.92, pw * 0.05), rgba('#8d99aa'))
    if connected:
        c.shape(circle(x0 + pw, y0 + ph * 0.1, pw * 0.2), rgba(GREEN))
        c.shape(glyph_tick(pw * 0.4, 2.2), rgba(WHITE), None, (x0 + pw - pw * 0.2, y0 + ph * 0.1 - pw * 0.2))
    else:
        c.shape(seg(cx, y0 + ph + 2, cx, y0 + ph + h * 0.14, 3), rgba('#9aa6b6'))
        c.shape(rrect(cx - 7, y0 + ph + h * 0.14, cx + 7, y0 + ph + h * 0.14 + 14, 2), rgba('#9aa6b6'))


def result_icon(ok):
    def draw(c):
        s = 64
        c.shape(circle(s / 2, s / 2, s / 2 - 1), rgba(GREEN if ok else RED))
        c.shape((glyph_tick if ok else glyph_close)(s, 5), rgba(WHITE))
    return draw


def big_icon(glyph, color, s=72):
    def draw(c):
        c.shape(circle(s / 2, s / 2, s / 2 - 1), rgba(color, 0.12))
        c.shape(glyph(s, 3.2), rgba(color))
    return draw


def small_icon(glyph, color, s=20):
    def draw(c):
        c.shape(glyph(s, 1.6), rgba(color))
    return draw


def dot(color, s=12):
    def draw(c):
        c.shape(circle(s / 2, s / 2, s / 2 - 1), rgba(color))
    return draw


def main(out):
    os.makedirs(out, exist_ok=True)
    strip('sys_close', 24, 24, 4, header_button(glyph_close, RED), out)
    strip('sys_close_wide', 38, 24, 4, header_button(glyph_close, RED, 38, 24), out)
    strip('sys_min', 24, 24, 4, header_button(glyph_min, WHITE), out)
    strip('sys_menu', 24, 24, 4, header_button(glyph_menu, WHITE), out)
    strip('sys_login', 24, 24, 4, header_button(glyph_user, WHITE), out)
    strip('web_back', 20, 20, 4, tool_button(lambda s, t: glyph_arrow(s, t, True)), out)
    strip('web_forward', 20, 20, 4, tool_button(lambda s, t: glyph_arrow(s, t, False)), out)
    strip('web_refresh', 20, 20, 4, tool_button(glyph_refresh), out)
    strip('web_home', 20, 20, 4, tool_button(glyph_home), out)
    strip('tab_bg', 106, 50, 5, tab_strip, out)
    strip('sub_tab', 70, 22, 5, sub_tab, out)
    strip('list_tab', 100, 39, 5, list_tab, out)
    strip('check', 16, 16, 5, check_box, out)
    strip('radio', 16, 16, 5, radio_box, out)
    strip('row_start', 24, 24, 2, round_icon(glyph_play, BLUE), out)
    strip('row_pause', 24, 24, 2, round_icon(glyph_pause, ORANGE), out)
    strip('row_remove', 24, 24, 2, round_icon(glyph_close, '#8a94a6'), out)
    strip('row_check_off', 16, 16, 1, lambda c, i, off: check_box(c, 0, off), out)
    strip('row_check_on', 16, 16, 1, lambda c, i, off: check_box(c, 4, off), out)
    strip('loading', 86, 86, 12, spinner(86, 12, BLUE, 6), out)
    strip('spin_small', 22, 22, 8, spinner(22, 8, BLUE, 2.5), out)
    for k in range(1, 5):
        single('install_do%d' % k, 180, 6, busy_bar(BLUE, k), out)
        single('noinstall_do%d' % k, 180, 6, busy_bar('#a7b1bf', k), out)
        strip('uninstall_do%d' % k, 20, 20, 1, lambda c, i, off, k=k: spinner(20, 4, ORANGE, 2.4)(c, k - 1, off), out)
    single('install_bk', 180, 6, lambda c: c.shape(rrect(0, 0, 180, 6, 3), rgba('#e6ebf1')), out)
    single('list_ico', 48, 48, app_icon, out)
    single('logo', 28, 28, logo, out)
    single('nophone', 434, 351, lambda c: phone_picture(c, 434, 290, False), out)
    single('phone_ok', 120, 150, lambda c: phone_picture(c, 120, 150, True), out)
    single('phone_none', 120, 150, lambda c: phone_picture(c, 120, 150, False), out)
    single('backup_ok', 64, 64, result_icon(True), out)
    single('backup_error', 64, 64, result_icon(False), out)
    single('icon_backup', 72, 72, big_icon(glyph_save, BLUE), out)
    single('icon_restore', 72, 72, big_icon(glyph_folder, GREEN), out)
    single('icon_cloud', 72, 72, big_icon(glyph_save, '#7b61ff'), out)
    single('icon_folder', 72, 72, big_icon(glyph_folder, ORANGE), out)
    single('icon_google', 56, 56, big_icon(glyph_store, GREEN, 56), out)
    single('icon_update', 56, 56, big_icon(glyph_refresh, BLUE, 56), out)
    single('icon_warn', 56, 56, big_icon(lambda s, t: union(seg(s / 2, s * 0.3, s / 2, s * 0.58, t),
                                                           circle(s / 2, s * 0.7, t * 0.7)), ORANGE, 56), out)
    single('tab_home', 24, 24, small_icon(glyph_home, WHITE, 24), out)
    single('tab_store', 24, 24, small_icon(glyph_store, WHITE, 24), out)
    single('tab_save', 24, 24, small_icon(glyph_save, WHITE, 24), out)
    single('tab_game', 24, 24, small_icon(glyph_pad, WHITE, 24), out)
    single('ico_search', 20, 20, small_icon(glyph_search, WHITE), out)
    single('ico_task', 16, 16, small_icon(glyph_task, WHITE, 16), out)
    single('ico_folder', 16, 16, small_icon(glyph_folder, BLUE, 16), out)
    single('home_sdcard', 20, 20, small_icon(glyph_phone, BLUE), out)
    single('home_sdcard2', 20, 20, small_icon(glyph_folder, ORANGE), out)
    single('phone_on', 12, 12, dot(GREEN), out)
    single('phone_off', 12, 12, dot('#b6bfcb'), out)


if __name__ == '__main__':
    main(sys.argv[1])
