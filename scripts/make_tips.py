#!/usr/bin/env python3
"""Draws the tips window's arrow buttons into resources/tips/: arrow_{prev,next}_{normal,over,press}.png,
32 x 32, in pure Python (zlib + struct). The tips' pictures are frames of the program's own renderer,
written by the tip_pictures tool (tools/tip_pictures.cpp):

    python3 scripts/make_tips.py
    xvfb-run -a build/test/tip_pictures resources/tips
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ui_images import ROOT, png_bytes  # noqa: E402  (the one PNG writer)
SIZE = 32


def coverage(px, py, inside):
    """Share of a pixel's 4 x 4 sub-samples for which inside(x, y) holds."""
    hits = 0
    for sy in range(4):
        for sx in range(4):
            if inside(px + (sx + 0.5) / 4.0, py + (sy + 0.5) / 4.0):
                hits += 1
    return hits / 16.0


def arrow(direction, state):
    """A round button with a triangle pointing left (prev) or right (next)."""
    fill = {"normal": (70, 70, 78), "over": (96, 110, 150), "press": (40, 44, 60)}[state]
    mark = {"normal": (220, 220, 224), "over": (255, 255, 255), "press": (200, 205, 230)}[state]
    c = SIZE / 2.0
    radius = SIZE / 2.0 - 1.0
    sign = 1.0 if direction == "next" else -1.0
    # Triangle corners, pointing along sign.
    tip = (c + sign * 7.0, c)
    back_top = (c - sign * 5.0, c - 8.0)
    back_bottom = (c - sign * 5.0, c + 8.0)

    def in_circle(x, y):
        return (x - c) ** 2 + (y - c) ** 2 <= radius ** 2

    def in_triangle(x, y):
        def side(a, b):
            return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])
        d1, d2, d3 = side(tip, back_top), side(back_top, back_bottom), side(back_bottom, tip)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)

    pixels = bytearray(SIZE * SIZE * 4)
    for y in range(SIZE):
        for x in range(SIZE):
            disc = coverage(x, y, in_circle)
            tri = coverage(x, y, in_triangle)
            r = fill[0] * (1 - tri) + mark[0] * tri
            g = fill[1] * (1 - tri) + mark[1] * tri
            b = fill[2] * (1 - tri) + mark[2] * tri
            i = (y * SIZE + x) * 4
            pixels[i:i + 4] = bytes((int(r + 0.5), int(g + 0.5), int(b + 0.5), int(255 * disc + 0.5)))
    return png_bytes(SIZE, SIZE, pixels)


def main():
    folder = os.path.join(ROOT, "resources", "tips")
    os.makedirs(folder, exist_ok=True)
    for direction in ("prev", "next"):
        for state in ("normal", "over", "press"):
            path = os.path.join(folder, "arrow_%s_%s.png" % (direction, state))
            with open(path, "wb") as f:
                f.write(arrow(direction, state))
            print(path)


if __name__ == "__main__":
    main()
