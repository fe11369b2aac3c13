#!/usr/bin/env python3
"""Draws resources/ui/background.png: the tile that shows through transparent canvases.

A 32 x 32 opaque checkerboard of two light greys in 8-pixel squares, so that it repeats
seamlessly in both directions. Pure Python: python3 scripts/make_background_png.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ui_images import ROOT, write_png  # noqa: E402

SIZE = 32
SQUARE = 8
LIGHT = (204, 204, 204, 255)
DARK = (153, 153, 153, 255)


def main():
    pixels = bytearray(SIZE * SIZE * 4)
    for y in range(SIZE):
        for x in range(SIZE):
            colour = LIGHT if ((x // SQUARE) + (y // SQUARE)) % 2 == 0 else DARK
            i = (y * SIZE + x) * 4
            pixels[i:i + 4] = bytes(colour)
    path = os.path.join(ROOT, "resources", "ui", "background.png")
    write_png(path, SIZE, SIZE, pixels)
    print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
