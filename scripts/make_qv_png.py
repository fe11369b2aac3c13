#!/usr/bin/env python3
"""Renders the experimental-feature badge scripts/QV.svg to resources/ui/QV.png (31 x 31).

Needs rsvg-convert (librsvg2-bin, listed in scripts/packages.txt):
    python3 scripts/make_qv_png.py
"""
import os
import shutil
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SIZE = 31


def main():
    source = os.path.join(ROOT, "scripts", "QV.svg")
    target = os.path.join(ROOT, "resources", "ui", "QV.png")
    tool = shutil.which("rsvg-convert")
    if tool is None:
        sys.exit("rsvg-convert not found: install librsvg2-bin")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    subprocess.run([tool, "--width", str(SIZE), "--height", str(SIZE), "--format", "png",
                    "--output", target, source], check=True)
    print("wrote", os.path.relpath(target, ROOT))


if __name__ == "__main__":
    main()
