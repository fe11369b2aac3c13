#!/usr/bin/env python3
"""Draws the splash screen and the application icon (resources/ui/) from hexagon shapes.

Pure Python (zlib + struct), so it runs anywhere: python3 scripts/make_ui_images.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def png_bytes(width, height, pixels):
    """An RGBA PNG file's bytes. pixels: width*height*4 RGBA bytes, rows top to bottom."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw += pixels[y * width * 4:(y + 1) * width * 4]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    return png


def write_png(path, width, height, pixels):
    """pixels: bytearray of width*height*4 RGBA bytes, rows top to bottom."""
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, pixels))


def hex_distance(px, py, cx, cy, r):
    """Pointy-top hexagon 'radius' of a point relative to a centre; <= r is inside."""
    dx, dy = abs(px - cx), abs(py - cy)
    return max(dx / (math.sqrt(3) / 2), dx / (math.sqrt(3) / 2) * 0.5 + dy)


def hex_colour(col, row):
    hue = ((col * 37 + row * 61) % 360) / 360.0
    h6 = hue * 6
    i = int(h6) % 6
    f = h6 - int(h6)
    v, s = 0.95, 0.65
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return int(r * 255), int(g * 255), int(b * 255)


def draw_grid(width, height, size, background, pattern):
    pixels = bytearray(width * height * 4)
    w = math.sqrt(3) * size
    for y in range(height):
        for x in range(width):
            row = int(round(y / (1.5 * size)))
            best = None
            for rr in (row - 1, row, row + 1):
                shift = (w / 2) if rr % 2 else 0
                col = int(round((x - shift) / w))
                for cc in (col - 1, col, col + 1):
                    cx, cy = cc * w + shift, rr * 1.5 * size
                    d = hex_distance(x, y, cx, cy, size)
                    if best is None or d < best[0]:
                        best = (d, cc, rr)
            d, cc, rr = best
            o = (y * width + x) * 4
            if pattern(cc, rr) and d < size * 0.9:
                r, g, b = hex_colour(cc, rr)
                pixels[o:o + 4] = bytes((r, g, b, 255))
            else:
                pixels[o:o + 4] = bytes(background)
    return pixels


def main():
    out = os.path.join(ROOT, "resources", "ui")
    os.makedirs(out, exist_ok=True)
    # Splash: a band of coloured cells across a dark field.
    sw, sh = 480, 280
    splash = draw_grid(sw, sh, 14, (30, 30, 36, 255),
                       lambda c, r: 4 <= r <= 14 and (c * 7 + r * 3) % 5 != 0)
    write_png(os.path.join(out, "splash.png"), sw, sh, splash)
    # Icon: seven cells in a flower on a transparent field.
    iw = 128
    flower = {(0, 0), (-1, 0), (1, 0), (0, -1), (-1, -1), (0, 1), (-1, 1)}
    icon = draw_grid(iw, iw, 22, (0, 0, 0, 0), lambda c, r: (c - 2, r - 2) in flower)
    write_png(os.path.join(out, "appIcon2.png"), iw, iw, icon)


if __name__ == "__main__":
    main()
