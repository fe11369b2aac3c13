#!/usr/bin/env python3
"""Draws the glow presets of resources/Glows/: 256 x 256 grey patterns, bright where a lit cell
casts glow, black towards the edges.

    python3 scripts/make_glows.py                  # every preset
    python3 scripts/make_glows.py --patterns-only  # all but Default.png

"Default.png" is the built-in pattern itself: the glow_default tool (tools/glow_default.cpp) writes
it from ZonelApp::buildGlowTexture's buffer, built in the test build and run under Xvfb through
scripts/common.sh's run_gl_tool. It must sort first, ignoring case: the Glow page's first preset
stands for the built-in pattern. Every pattern drawn here has a name that sorts after it.
"""
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ui_images import ROOT, write_png  # noqa: E402  (the one PNG writer)

SIDE = 256
CENTRE = 128.0
SAMPLES = 2  # per pixel and axis


def smoothstep(edge0, edge1, x):
    t = min(1.0, max(0.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


def window(r):
    """Every pattern fades to black before the picture's edge."""
    return 1.0 - smoothstep(100.0, 124.0, r)


def gauss(x, width):
    return math.exp(-(x / width) ** 2)


def soft_disc(dx, dy, r, a):
    return 0.5 + 0.5 * math.cos(math.pi * min(r, 120.0) / 120.0)


def halo(dx, dy, r, a):
    return gauss(r - 85.0, 16.0) + 0.15 * gauss(r, 40.0)


def rings(dx, dy, r, a):
    return gauss(r - 35.0, 7.0) + 0.8 * gauss(r - 70.0, 7.0) + 0.6 * gauss(r - 103.0, 7.0)


def ripple(dx, dy, r, a):
    return (0.5 + 0.5 * math.cos(r * 2 * math.pi / 24.0)) * max(0.0, 1.0 - r / 120.0) ** 1.5


def star(dx, dy, r, a):
    lobe = abs(math.cos(3 * a)) ** 8
    return math.exp(-r / (14.0 + 70.0 * lobe))


def spokes(dx, dy, r, a):
    ray = math.cos(6 * a) ** 2
    return 0.7 * ray ** 6 * max(0.0, 1.0 - r / 120.0) + 0.5 * gauss(r, 30.0)


def hexagon(dx, dy, r, a):
    # Distance in the metric of a pointy-top hexagon: the largest projection on its edge normals.
    h = max(abs(dx * math.cos(t) + dy * math.sin(t)) for t in (0.0, math.pi / 3, 2 * math.pi / 3))
    return gauss(h - 80.0, 9.0) + 0.25 * (1.0 - smoothstep(60.0, 80.0, h))


def flare(dx, dy, r, a):
    cross = math.exp(-abs(dx) / 5.0 - abs(dy) / 55.0) + math.exp(-abs(dy) / 5.0 - abs(dx) / 55.0)
    return 0.8 * cross + gauss(r, 24.0)


PATTERNS = {"Flare": flare, "Halo": halo, "Hexagon": hexagon, "Rings": rings, "Ripple": ripple,
            "SoftDisc": soft_disc, "Spokes": spokes, "Star": star}


def draw(pattern):
    pixels = bytearray(SIDE * SIDE * 4)
    for y in range(SIDE):
        for x in range(SIDE):
            total = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    dx = x + (sx + 0.5) / SAMPLES - CENTRE
                    dy = y + (sy + 0.5) / SAMPLES - CENTRE
                    r = math.hypot(dx, dy)
                    total += min(1.0, max(0.0, pattern(dx, dy, r, math.atan2(dy, dx)))) * window(r)
            v = round(255 * total / SAMPLES ** 2)
            o = (y * SIDE + x) * 4
            pixels[o:o + 4] = bytes((v, v, v, 255))
    return pixels


def main():
    args = sys.argv[1:]
    if args not in ([], ["--patterns-only"]):
        sys.exit("usage: make_glows.py [--patterns-only]")
    out = os.path.join(ROOT, "resources", "Glows")
    os.makedirs(out, exist_ok=True)
    for name in sorted(PATTERNS, key=str.lower):
        assert name.lower() > "default", name
        write_png(os.path.join(out, name + ".png"), SIDE, SIDE, draw(PATTERNS[name]))
    print(f"wrote {len(PATTERNS)} patterns to resources/Glows/")
    if not args:
        default = os.path.abspath(os.path.join(out, "Default.png"))
        common = os.path.join(ROOT, "scripts", "common.sh")
        subprocess.run(["bash", "-c", 'source "$1" && run_gl_tool glow_default "$2"', "_", common, default],
                       check=True)


if __name__ == "__main__":
    main()
