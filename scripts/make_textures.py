#!/usr/bin/env python3
"""Draws the texture library of resources/Textures/: small procedural pictures that repeat
seamlessly, and beside some of them a defaults file "<name>.xml" that the Texture page applies
when the texture is added from the library.

    python3 scripts/make_textures.py

The pictures are drawn pixel by pixel in pure Python. The PNGs go through the one PNG writer of
make_ui_images.py; the JPEGs are written by the program's own image writer (the texture_jpegs
tool, tools/texture_jpegs.cpp, built and run through run_gl_tool of scripts/common.sh) from PNGs
drawn into a temporary folder.
"""
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ui_images import ROOT, write_png  # noqa: E402

OUT = os.path.join(ROOT, "resources", "Textures")


# ---- Helpers ------------------------------------------------------------------------------------

def hash01(*values):
    """A repeatable pseudo-random number in [0, 1) from integers."""
    h = 2166136261
    for v in values:
        h ^= v & 0xFFFFFFFF
        h = (h * 16777619) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return (h & 0xFFFFFF) / float(0x1000000)


def smooth(t):
    return t * t * (3.0 - 2.0 * t)


def value_noise(x, y, period, seed):
    """Value noise on a lattice that repeats every `period` cells; x, y in cell units."""
    x0, y0 = math.floor(x), math.floor(y)
    fx, fy = smooth(x - x0), smooth(y - y0)
    xa, xb = x0 % period, (x0 + 1) % period
    ya, yb = y0 % period, (y0 + 1) % period
    a = hash01(seed, xa, ya)
    b = hash01(seed, xb, ya)
    c = hash01(seed, xa, yb)
    d = hash01(seed, xb, yb)
    top = a + (b - a) * fx
    bottom = c + (d - c) * fx
    return top + (bottom - top) * fy


def fractal(u, v, base, octaves, seed):
    """Fractal noise in [0, 1) at (u, v) in [0, 1)^2 that repeats across the picture's edges."""
    total, amplitude, norm, period = 0.0, 1.0, 0.0, base
    for o in range(octaves):
        total += amplitude * value_noise(u * period, v * period, period, seed + o)
        norm += amplitude
        amplitude *= 0.5
        period *= 2
    return total / norm


def clamp8(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def picture(width, height, colour_at, samples=1):
    """RGBA bytes of colour_at(x, y) -> (r, g, b); samples^2 sub-pixel samples per pixel."""
    pixels = bytearray(width * height * 4)
    offsets = [(i + 0.5) / samples for i in range(samples)]
    n = float(samples * samples)
    for y in range(height):
        for x in range(width):
            r = g = b = 0.0
            for oy in offsets:
                for ox in offsets:
                    c = colour_at(x + ox, y + oy)
                    r += c[0]
                    g += c[1]
                    b += c[2]
            i = (y * width + x) * 4
            pixels[i] = clamp8(r / n)
            pixels[i + 1] = clamp8(g / n)
            pixels[i + 2] = clamp8(b / n)
            pixels[i + 3] = 255
    return pixels


# ---- The pictures -------------------------------------------------------------------------------
# Each returns (width, height, pixels). Every picture repeats seamlessly across its edges.

def bricks():
    w, h, bw, bh, mortar = 256, 128, 64, 32, 3

    def at(x, y):
        row = int(y // bh)
        shift = bw // 2 if row % 2 else 0
        bx = (x + shift) % w
        col = int(bx // bw)
        lx, ly = bx - col * bw, y - row * bh
        if lx < mortar or ly < mortar:
            return (196, 190, 178)
        tone = 0.8 + 0.35 * hash01(7, col, row)
        base = (150 * tone, 62 * tone, 44 * tone)
        if ly < mortar + 2:
            return mix(base, (255, 220, 200), 0.15)
        if ly > bh - 3:
            return mix(base, (0, 0, 0), 0.2)
        return base
    return w, h, picture(w, h, at)


def checker():
    s = 64

    def at(x, y):
        return (232, 232, 232) if (int(x) // 8 + int(y) // 8) % 2 == 0 else (40, 40, 44)
    return s, s, picture(s, s, at)


def dots():
    s, period, radius = 128, 32, 9.0

    def at(x, y):
        # Two interleaved square lattices (a hexagon-like packing), both repeating every period.
        for cx, cy in ((period / 2, period / 2), (0.0, 0.0)):
            dx = (x - cx) % period
            dy = (y - cy) % period
            dx = min(dx, period - dx)
            dy = min(dy, period - dy)
            if dx * dx + dy * dy <= radius * radius:
                return (250, 244, 226)
        return (32, 64, 128)
    return s, s, picture(s, s, at, samples=4)


def grid():
    s = 64

    def at(x, y):
        xi, yi = int(x), int(y)
        if xi % 32 in (0, 1) or yi % 32 in (0, 1):
            return (210, 226, 255)
        if xi % 8 == 0 or yi % 8 == 0:
            return (110, 150, 214)
        return (22, 52, 112)
    return s, s, picture(s, s, at)


def stripes():
    s, period = 128, 32

    def at(x, y):
        return (244, 196, 40) if (x + y) % period < period / 2 else (44, 44, 48)
    return s, s, picture(s, s, at, samples=4)


def weave():
    s, band = 128, 16

    def at(x, y):
        i, j = int(x // band), int(y // band)
        lx, ly = (x % band) / band, (y % band) / band
        horizontal_on_top = (i + j) % 2 == 0
        # Across a strand: rounded; along it: darker where it dips under its neighbour.
        if horizontal_on_top:
            across, along, base = ly, lx, (206, 164, 102)
        else:
            across, along, base = lx, ly, (168, 128, 78)
        shade = 0.55 + 0.45 * math.sin(math.pi * across)
        dip = 0.75 + 0.25 * math.sin(math.pi * along)
        if across < 0.08 or across > 0.92:
            shade *= 0.5
        return tuple(c * shade * dip for c in base)
    return s, s, picture(s, s, at, samples=2)


def scales():
    s, r = 64, 16.0

    def at(x, y):
        # Rows of scales from the bottom up: each row overlaps the one below it; the first
        # row that covers the point wins. Rows repeat every 2 r in y, the scales every 2 r in x.
        row0 = int(math.floor(y / r)) + 1
        for row in range(row0, row0 - 4, -1):
            cy = row * r
            shift = r if row % 2 else 0.0
            cx = math.floor((x - shift) / (2 * r) + 0.5) * 2 * r + shift
            d = math.hypot(x - cx, y - cy)
            if d <= r and y <= cy:
                t = d / r
                base = (38, 150, 140)
                colour = mix(base, (210, 250, 230), max(0.0, 0.45 - t) * 0.9)
                if t > 0.86:
                    colour = mix(colour, (8, 40, 44), 0.7)
                return colour
        return (8, 40, 44)
    return s, s, picture(s, s, at, samples=2)


def noise():
    s = 256

    def at(x, y):
        v = fractal(x / s, y / s, 8, 5, 101)
        g = 40 + 190 * v
        return (g, g, g)
    return s, s, picture(s, s, at)


def marble():
    s = 512

    def at(x, y):
        u, v = x / s, y / s
        turbulence = fractal(u, v, 4, 4, 202)
        vein = abs(math.sin(2 * math.pi * (2 * u + v + 2.2 * turbulence)))
        vein = vein ** 0.35
        light = (236, 232, 226)
        dark = (86, 92, 104)
        return mix(dark, light, vein)
    return s, s, picture(s, s, at)


def planks():
    s, plank = 256, 32

    def at(x, y):
        row = int(y // plank)
        joint = int(hash01(31, row) * s)
        lx = (x - joint) % s
        ly = y - row * plank
        if ly < 2 or lx < 2:
            return (52, 30, 16)
        u, v = x / s, y / s
        wobble = fractal(u, v, 4, 3, 303 + row)
        rings = 0.5 + 0.5 * math.sin(2 * math.pi * (ly / plank * 3 + wobble * 2.5 + hash01(37, row) * 7))
        grain = fractal(u * 1.0, v, 16, 2, 404)
        tone = 0.85 + 0.25 * hash01(41, row)
        base = mix((132, 82, 44), (196, 140, 84), rings * 0.7 + grain * 0.3)
        return tuple(c * tone for c in base)
    return s, s, picture(s, s, at)


# name, drawing, format
TEXTURES = [
    ("Bricks", bricks, "png"),
    ("Checker", checker, "png"),
    ("Dots", dots, "png"),
    ("grid", grid, "png"),
    ("Marble", marble, "jpg"),
    ("Noise", noise, "jpg"),
    ("Planks", planks, "jpg"),
    ("Scales", scales, "png"),
    ("Stripes", stripes, "png"),
    ("Weave", weave, "png"),
]

# Defaults applied when a texture is added from the library. The modes count from 1: mapping
# 1 Local, 2 Global, 3 On Top, 4 On Top (Hide Zonel); sampling 1 Linear, 2 Nearest Neighbor;
# wrapping 1 Tile, 2 Mirrored Tile; blending 1 Multiply, 2 Overlay, 3 Decal, 4 Subtract.
DEFAULTS = {
    "Bricks": [("MappingMode", "2"), ("SamplingMode", "1"), ("WrappingMode", "1"), ("BlendMode", "1"),
               ("PanX", "0.5"), ("PanY", "-0.5"), ("scale", "2"), ("rotation", "0")],
    "Checker": [("MappingMode", "1"), ("SamplingMode", "2"), ("WrappingMode", "1"), ("BlendMode", "3"),
                ("PanX", "0.5"), ("PanY", "-0.5"), ("scale", "1"), ("rotation", "45")],
    "Marble": [("MappingMode", "2"), ("SamplingMode", "1"), ("WrappingMode", "2"), ("BlendMode", "2"),
               ("PanX", "0.25"), ("PanY", "-0.25"), ("scale", "3"), ("rotation", "30")],
    "Planks": [("MappingMode", "2"), ("SamplingMode", "1"), ("WrappingMode", "2"), ("BlendMode", "1"),
               ("PanX", "0"), ("PanY", "0"), ("scale", "4"), ("rotation", "90")],
}


def defaults_xml(elements):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<texture>"]
    lines += ["    <%s>%s</%s>" % (name, value, name) for name, value in elements]
    lines.append("</texture>")
    return "\n".join(lines) + "\n"


def write_jpegs(pairs):
    """Runs the texture_jpegs tool on (png, jpg) pairs through run_gl_tool."""
    args = [p for pair in pairs for p in pair]
    script = 'source "$1/scripts/common.sh" && shift && install_missing && run_gl_tool texture_jpegs "$@"'
    subprocess.run(["bash", "-c", script, "make_textures", ROOT] + args, check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        jpegs = []
        for name, draw, kind in TEXTURES:
            width, height, pixels = draw()
            if kind == "png":
                path = os.path.join(OUT, name + ".png")
                write_png(path, width, height, pixels)
                print("wrote", os.path.normpath(path))
            else:
                source = os.path.join(scratch, name + ".png")
                write_png(source, width, height, pixels)
                jpegs.append((source, os.path.abspath(os.path.join(OUT, name + ".jpg"))))
        if jpegs:
            write_jpegs(jpegs)
            for _, path in jpegs:
                print("wrote", os.path.normpath(path))
    for name, elements in DEFAULTS.items():
        path = os.path.join(OUT, name + ".xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(defaults_xml(elements))
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
