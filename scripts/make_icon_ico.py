#!/usr/bin/env python3
"""Writes resources/ui/icon.ico: the application icon's flower of seven cells (the picture of
make_ui_images.py's appIcon2.png) at 64 x 64 and 32 x 32, as 32-bit BMP entries that Qt's ICO
reader takes. Pure Python: python3 scripts/make_icon_ico.py
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ui_images import ROOT, draw_grid  # noqa: E402

FLOWER = {(0, 0), (-1, 0), (1, 0), (0, -1), (-1, -1), (0, 1), (-1, 1)}


def flower(side):
    return draw_grid(side, side, 22 * side / 128, (0, 0, 0, 0), lambda c, r: (c - 2, r - 2) in FLOWER)


def bmp_entry(side, rgba):
    """A BITMAPINFOHEADER with the doubled height of an icon, BGRA rows bottom-up, and an empty
    AND mask (the alpha channel decides)."""
    header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = bytearray()
    for y in range(side - 1, -1, -1):
        for x in range(side):
            o = (y * side + x) * 4
            r, g, b, a = rgba[o:o + 4]
            rows += bytes((b, g, r, a))
    mask_row = ((side + 31) // 32) * 4
    return header + bytes(rows) + bytes(mask_row * side)


def main():
    sides = (64, 32)
    entries = [bmp_entry(s, flower(s)) for s in sides]
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for side, data in zip(sides, entries):
        out += struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in entries:
        out += data
    path = os.path.join(ROOT, "resources", "ui", "icon.ico")
    with open(path, "wb") as f:
        f.write(out)
    print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
