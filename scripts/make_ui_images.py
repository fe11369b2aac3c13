#!/usr/bin/env python3
"""Draws the images of resources/ui/: the splash screen and application icon, the tool and
top-strip buttons in their three states, the style sheet's small controls, and the tool cursors.

    python3 scripts/make_ui_images.py            # everything
    python3 scripts/make_ui_images.py controls   # buttons, controls and cursors only
    python3 scripts/make_ui_images.py credits    # the About screen's credits overlay only
    python3 scripts/make_ui_images.py modes      # the display-mode icons only

The splash and the icon are drawn pixel by pixel in pure Python (zlib + struct). The buttons,
controls and cursors are written here as SVG and rendered to PNG by rsvg-convert (librsvg2-bin,
listed in scripts/packages.txt).
"""
import math
import os
import shutil
import struct
import subprocess
import sys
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



# ---------------------------------------------------------------------------------------------
# Buttons, controls and cursors: SVG text rendered by rsvg-convert.
# ---------------------------------------------------------------------------------------------

ACCENT = "#00a3df"       # the style sheet's highlight blue
ACCENT_DARK = "#007ead"
ACCENT_DEEP = "#006489"

ROUND = 'stroke-linecap="round" stroke-linejoin="round"'


def svg_document(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}"><defs>{defs}</defs>{body}</svg>')


def render_svg(svg, width, height, path):
    """Renders SVG text to an RGBA PNG of exactly width x height."""
    tool = shutil.which("rsvg-convert")
    if tool is None:
        sys.exit("rsvg-convert not found: install librsvg2-bin")
    subprocess.run([tool, "--width", str(width), "--height", str(height), "--format", "png",
                    "--output", path], input=svg.encode("utf-8"), check=True)


def hexagon_points(cx, cy, r):
    """Corners of a pointy-top hexagon of circumradius r."""
    pts = []
    for k in range(6):
        a = math.radians(-90 + 60 * k)
        pts.append(f"{cx + r * math.cos(a):.2f},{cy + r * math.sin(a):.2f}")
    return " ".join(pts)


def star4(cx, cy, r):
    """A four-pointed sparkle with curved sides."""
    return (f"M{cx} {cy - r} Q{cx} {cy} {cx + r} {cy} Q{cx} {cy} {cx} {cy + r} "
            f"Q{cx} {cy} {cx - r} {cy} Q{cx} {cy} {cx} {cy - r} Z")


def sharp_star4(cx, cy, r):
    """A four-pointed sparkle with straight sides and a wide waist: stays solid when small."""
    k = r * 0.32
    pts = [(0, -r), (k, -k), (r, 0), (k, k), (0, r), (-k, k), (-r, 0), (-k, -k)]
    return " ".join(f"{cx + x:.2f},{cy + y:.2f}" for x, y in pts)


# Glyphs: SVG fragments in a 24 x 24 box, drawn in two colours: ink (outlines and solid parts)
# and paper (fills inside outlines). w scales the outline widths (cursors use heavier lines).

def glyph_brush(ink, paper, w=1.0):
    return (f'<g transform="rotate(45 12 12)" {ROUND}>'
            f'<rect x="10.25" y="0.75" width="3.5" height="10.5" rx="1.75" fill="{paper}" '
            f'stroke="{ink}" stroke-width="{1.5 * w}"/>'
            f'<rect x="9" y="10.5" width="6" height="3.6" rx="0.8" fill="{ink}"/>'
            f'<path d="M9.4 14.4 H14.6 C14.6 18.2 13.2 20.4 12 23.4 '
            f'C10.8 20.4 9.4 18.2 9.4 14.4 Z" fill="{ink}"/></g>')


def glyph_line(ink, paper, w=1.0):
    ends = "".join(f'<circle cx="{x}" cy="{y}" r="2.7" fill="{paper}" stroke="{ink}" '
                   f'stroke-width="{1.5 * w}"/>' for x, y in ((5, 19), (19, 5)))
    return (f'<g {ROUND}><path d="M5.5 18.5 L18.5 5.5" stroke="{ink}" '
            f'stroke-width="{2.2 * w}"/>{ends}</g>')


def glyph_fill(ink, paper, w=1.0):
    return (f'<g {ROUND}><g transform="rotate(30 11 15) translate(-1 0)">'
            f'<path d="M4.5 9 C4.5 1.8 17.5 1.8 17.5 9" fill="none" stroke="{ink}" '
            f'stroke-width="{1.3 * w}"/>'
            f'<path d="M4 9 L18 9 L16.3 20.5 Q16 22 14.5 22 H7.5 Q6 22 5.7 20.5 Z" fill="{paper}" '
            f'stroke="{ink}" stroke-width="{1.5 * w}"/>'
            f'<ellipse cx="11" cy="9" rx="7" ry="2.3" fill="{ink}"/></g>'
            f'<path d="M20 12.5 C20 15.2 22.3 16.8 22.3 19.2 A2.3 2.3 0 0 1 17.7 19.2 '
            f'C17.7 16.8 20 15.2 20 12.5 Z" fill="{ink}"/></g>')


def glyph_erase(ink, paper, w=1.0):
    return (f'<g {ROUND}><g transform="rotate(-40 12 11)">'
            f'<rect x="3" y="7" width="18" height="8" rx="1.8" fill="{paper}" stroke="{ink}" '
            f'stroke-width="{1.5 * w}"/>'
            f'<path d="M4.8 7 H10 V15 H4.8 A1.8 1.8 0 0 1 3 13.2 V8.8 A1.8 1.8 0 0 1 4.8 7 Z" '
            f'fill="{ink}"/></g>'
            f'<path d="M3.5 21.5 H20.5" stroke="{ink}" stroke-width="{1.5 * w}"/></g>')


def glyph_marquee(ink, paper, w=1.0):
    return (f'<rect x="3.5" y="5.5" width="17" height="13" fill="none" stroke="{ink}" '
            f'stroke-width="{1.7 * w}" stroke-dasharray="3 2"/>')


def glyph_select(ink, paper, w=1.0):
    return (f'<polygon points="{hexagon_points(10.5, 10.5, 8.5)}" fill="none" stroke="{ink}" '
            f'stroke-width="{1.6 * w}" stroke-dasharray="2.6 1.9"/>'
            f'<g transform="translate(8.5 8.5) scale(0.66)">{glyph_brush(ink, paper, w * 1.3)}</g>')


def glyph_wand(ink, paper, w=1.0):
    return (f'<g {ROUND}><g transform="rotate(45 12 12)">'
            f'<rect x="10.5" y="7.5" width="3" height="16" rx="1" fill="{ink}"/>'
            f'<rect x="10.5" y="7.5" width="3" height="4.5" rx="0.8" fill="{paper}" stroke="{ink}" '
            f'stroke-width="{1.2 * w}"/></g>'
            f'<path d="{star4(18.5, 5.5, 4.6)}" fill="{ink}"/>'
            f'<path d="{star4(10.5, 3.5, 2.6)}" fill="{ink}"/>'
            f'<path d="{star4(20.5, 13.5, 2.6)}" fill="{ink}"/></g>')


def glyph_dropper(ink, paper, w=1.0):
    return (f'<g transform="rotate(45 12 12)" {ROUND}>'
            f'<rect x="9.1" y="0.6" width="5.8" height="6.9" rx="2.9" fill="{ink}"/>'
            f'<rect x="7.6" y="7" width="8.8" height="2.7" rx="1" fill="{ink}"/>'
            f'<path d="M10 9.7 H14 V17.6 L12.7 21 H11.3 L10 17.6 Z" fill="{paper}" stroke="{ink}" '
            f'stroke-width="{1.4 * w}"/>'
            f'<path d="M10.8 14 H13.2 V17.4 L12.3 19.7 H11.7 L10.8 17.4 Z" fill="{ink}"/>'
            f'<path d="M12 21 V23.4" stroke="{ink}" stroke-width="{1.4 * w}"/></g>')


def glyph_pan(ink, paper, w=1.0):
    sw = 1.4 * w
    fingers = ""
    for x, y, width in ((6.5, 4.5, 3.2), (9.7, 2.5, 3.2), (12.9, 3.5, 3.2), (16.1, 6, 3.0)):
        fingers += (f'<rect x="{x}" y="{y}" width="{width}" height="{16 - y}" rx="{width / 2}" '
                    f'fill="{paper}" stroke="{ink}" stroke-width="{sw}"/>')
    palm = ("M19.1 10.5 V16 C19.1 20.2 16.4 22.5 12.8 22.5 H11.8 C9 22.5 7.6 21 6.2 19 "
            "L2.9 14.4 C2.1 13.2 3.4 11.8 4.6 12.7 L6.5 14.4 V10.5")
    return (f'<g {ROUND}>{fingers}'
            f'<path d="{palm} Z" fill="{paper}"/>'
            f'<path d="{palm}" fill="none" stroke="{ink}" stroke-width="{sw}"/></g>')


def glyph_outline(ink, paper, w=1.0):
    r = 5.0
    dx = math.sqrt(3) * r
    cells = [(12 - dx / 2, 7.5), (12 + dx / 2, 7.5), (12, 7.5 + 1.5 * r)]
    body = ""
    for cx, cy in cells:
        body += (f'<polygon points="{hexagon_points(cx, cy, r)}" fill="{paper}" stroke="{ink}" '
                 f'stroke-width="{1.1 * w}"/>')
    cx, cy = cells[2]
    body += (f'<polygon points="{hexagon_points(cx, cy, r)}" fill="none" stroke="{ink}" '
             f'stroke-width="{2.8 * w}"/>')
    return f'<g {ROUND}>{body}</g>'


def glyph_zoom(ink, paper, w=1.0, sign="+"):
    parts = f'<path d="M7 10 H13" stroke="{ink}" stroke-width="{1.7 * w}"/>'
    if sign == "+":
        parts += f'<path d="M10 7 V13" stroke="{ink}" stroke-width="{1.7 * w}"/>'
    return (f'<g {ROUND}><path d="M15 15 L20.8 20.8" stroke="{ink}" stroke-width="{3.6 * w}"/>'
            f'<circle cx="10" cy="10" r="6.8" fill="{paper}" stroke="{ink}" '
            f'stroke-width="{2 * w}"/>{parts}</g>')


def glyph_zonel(ink, paper, w=1.0):
    """The program's mark: one hexagonal cell cut into six coloured wedges."""
    colours = ["#f2473f", "#f7a531", "#f5e04a", "#49c26b", "#2f9be0", "#8a5ad8"]
    r = 11
    body = ""
    for k in range(6):
        a0, a1 = math.radians(-90 + 60 * k), math.radians(-30 + 60 * k)
        body += (f'<path d="M12 12 L{12 + r * math.cos(a0):.2f} {12 + r * math.sin(a0):.2f} '
                 f'L{12 + r * math.cos(a1):.2f} {12 + r * math.sin(a1):.2f} Z" '
                 f'fill="{colours[k]}"/>')
    body += (f'<polygon points="{hexagon_points(12, 12, 4.2)}" fill="{paper}" stroke="{ink}" '
             f'stroke-width="{1.2 * w}"/>')
    body += (f'<polygon points="{hexagon_points(12, 12, r)}" fill="none" stroke="{ink}" '
             f'stroke-width="{1.4 * w}"/>')
    return f'<g {ROUND}>{body}</g>'


def glyph_picker(ink, paper, w=1.0):
    """A painter's palette with four paints: the options window with its colour page."""
    outline = ("M12 2.8 C18.2 2.8 22 6.4 22 11 C22 14.6 19.6 15.6 17.6 15 C15.5 14.4 14.3 16 "
               "15.4 18 C16.4 20 15 21.6 12 21.6 C6.4 21.6 2 17.6 2 12.2 C2 7 6.3 2.8 12 2.8 Z")
    body = (f'<path d="{outline}" fill="{paper}" stroke="{ink}" stroke-width="{1.5 * w}"/>')
    for cx, cy, colour in ((6.9, 9.4, "#f2473f"), (11.4, 6.8, "#f5d33a"), (16.4, 8.2, "#49c26b"),
                           (6.8, 14.8, "#2f9be0")):
        body += (f'<circle cx="{cx}" cy="{cy}" r="2.1" fill="{colour}" stroke="{ink}" '
                 f'stroke-width="{0.8 * w}"/>')
    return f'<g {ROUND}>{body}</g>'


def glyph_grid(ink, paper, w=1.0):
    """Seven hexagonal cells drawn as a grid of outlines."""
    r = 4.4
    d = math.sqrt(3) * r
    body = ""
    for k in range(-1, 6):
        if k < 0:
            cx, cy = 12, 12
        else:
            a = math.radians(60 * k)
            cx, cy = 12 + d * math.cos(a), 12 + d * math.sin(a)
        body += (f'<polygon points="{hexagon_points(cx, cy, r)}" fill="{paper}" stroke="{ink}" '
                 f'stroke-width="{1.3 * w}"/>')
    return f'<g {ROUND}>{body}</g>'


# The three looks of a button: its plate (gradient, border) and the glyph's two colours.
BUTTON_STATES = {
    "normal": {"top": "#f7f7f7", "bottom": "#d8d8d8", "border": "#9c9c9c", "ink": "#333333",
               "paper": "#ffffff", "inset": None},
    "over": {"top": "#ffffff", "bottom": "#d9f1fb", "border": ACCENT, "ink": "#005f86",
             "paper": "#ffffff", "inset": None},
    "press": {"top": "#0087bb", "bottom": ACCENT, "border": ACCENT_DEEP, "ink": "#ffffff",
              "paper": "#0a8cc0", "inset": "#00577a"},
}


def button_svg(size, glyph, state):
    look = BUTTON_STATES[state]
    inner = size - 3
    defs = (f'<linearGradient id="plate" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{look["top"]}"/>'
            f'<stop offset="1" stop-color="{look["bottom"]}"/></linearGradient>')
    body = (f'<rect x="1.5" y="1.5" width="{inner}" height="{inner}" rx="5" fill="url(#plate)" '
            f'stroke="{look["border"]}" stroke-width="1"/>')
    if look["inset"]:
        # A dark line under the top edge: the button looks pushed in.
        body += (f'<path d="M4.5 2.9 H{size - 4.5}" stroke="{look["inset"]}" stroke-width="1.2" '
                 f'stroke-linecap="round" opacity="0.7"/>')
    offset = (size - 24) / 2
    body += (f'<g transform="translate({offset} {offset + (0.5 if look["inset"] else 0)})">'
             f'{glyph(look["ink"], look["paper"])}</g>')
    return svg_document(size, size, body, defs)


# Left-column tools (36 x 36) and top-strip buttons (32 x 32): image base -> glyph.
TOOL_BUTTONS = {
    "brush": glyph_brush, "line": glyph_line, "fill": glyph_fill, "erase": glyph_erase,
    "select": glyph_select, "wand": glyph_wand, "marquee": glyph_marquee,
    "dropper": glyph_dropper, "pan": glyph_pan, "outline": glyph_outline, "zoom": glyph_zoom,
}
STRIP_BUTTONS = {"zonel": glyph_zonel, "picker": glyph_picker, "render": glyph_grid}


# Style sheet controls: name -> (width, height, body).
def controls():
    grey, light, border = "#8a8a8a", "#e9e9e9", "#7a7a7a"
    grad = (f'<linearGradient id="face" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="{light}"/>'
            f'</linearGradient>')
    items = {}
    grips = "".join(f'<path d="M{x} 6 V13" stroke="#8c8c8c" stroke-width="1"/>'
                    for x in (5.5, 7.5, 9.5))
    items["handle"] = (15, 19, grad +
                       f'<rect x="0.5" y="0.5" width="14" height="18" rx="3" fill="url(#face)" '
                       f'stroke="{border}"/>' + grips)
    items["arrow"] = (9, 5, '<path d="M0 0 H9 L4.5 5 Z" fill="#444444"/>')
    items["arrow_up_sm"] = (7, 4, '<path d="M0 4 H7 L3.5 0.5 Z" fill="#444444"/>')
    items["arrow_down_sm"] = (7, 4, '<path d="M0 0 H7 L3.5 3.5 Z" fill="#444444"/>')

    def radio(fill, stroke, dot=None):
        body = f'<circle cx="9" cy="9" r="7.5" fill="{fill}" stroke="{stroke}" stroke-width="1"/>'
        if dot:
            body += f'<circle cx="9" cy="9" r="3.8" fill="{dot}"/>'
        return (18, 18, grad + body)

    items["radiobutton_unchecked"] = radio("url(#face)", grey)
    items["radiobutton_unchecked_pressed"] = radio("#cdeffc", ACCENT)
    items["radiobutton_checked"] = radio("url(#face)", ACCENT_DARK, ACCENT)

    def check(fill, stroke, mark=None):
        body = (f'<rect x="0.5" y="0.5" width="14" height="14" rx="2" fill="{fill}" '
                f'stroke="{stroke}" stroke-width="1"/>')
        if mark:
            body += (f'<path d="M3.6 7.6 L6.3 10.3 L11.4 4.6" fill="none" stroke="{mark}" '
                     f'stroke-width="2" {ROUND}/>')
        return (15, 15, grad + body)

    items["checkbox_unchecked"] = check("url(#face)", grey)
    items["checkbox_pressed"] = check("#cdeffc", ACCENT)
    items["checkbox_unchecked_disabled"] = check("#e2e2e2", "#b4b4b4")
    items["checkbox_checked"] = check(ACCENT, ACCENT_DARK, "#ffffff")
    items["checkbox_checked_disabled"] = check("#bdbdbd", "#a2a2a2", "#eeeeee")
    return items


# Cursors (32 x 32): black drawing with a white rim, so they read on any colour.
CURSOR_SIZE = 32
HALO = ('<filter id="halo" filterUnits="userSpaceOnUse" x="0" y="0" width="32" height="32">'
        '<feMorphology in="SourceAlpha" operator="dilate" radius="1" result="grown"/>'
        '<feFlood flood-color="#ffffff"/>'
        '<feComposite in2="grown" operator="in" result="rim"/>'
        '<feMerge><feMergeNode in="rim"/><feMergeNode in="SourceGraphic"/></feMerge></filter>')
INK, PAPER = "#000000", "#ffffff"


def crosshair():
    """Thin cross around the centre pixel (16, 16), the hot spot of these cursors."""
    return (f'<path d="M16.5 11 V15 M16.5 18 V22 M11 16.5 H15 M18 16.5 H22" stroke="{INK}" '
            f'stroke-width="1"/>')


def badge(glyph):
    """A tool glyph, small, below right of the centre."""
    return f'<g transform="translate(17 17) scale(0.625)">{glyph(INK, PAPER, 1.8)}</g>'


def wand_badge():
    """A magic wand below right of the centre, drawn on the pixel grid for this size."""
    return (f'<g {ROUND}><path d="M19.5 29.5 L26 23" stroke="{INK}" stroke-width="2.2"/>'
            f'<polygon points="{sharp_star4(27.5, 20.5, 4.5)}" fill="{INK}"/>'
            f'<polygon points="{sharp_star4(21.5, 22.5, 2.5)}" fill="{INK}"/></g>')


def selection_badge():
    """A dashed square below right of the centre: a selection."""
    return (f'<rect x="18.5" y="18.5" width="11" height="11" fill="none" stroke="{INK}" '
            f'stroke-width="1" stroke-dasharray="2 2"/>')


def sign(kind):
    d = "M22 9 H28" + (" M25 6 V12" if kind == "+" else "")
    return f'<path d="{d}" stroke="{INK}" stroke-width="2" stroke-linecap="square"/>'


def cursor_svg(body):
    return svg_document(CURSOR_SIZE, CURSOR_SIZE, f'<g filter="url(#halo)">{body}</g>', HALO)


def cursor_dropper():
    """The dropper's tip covers pixel (2, 20), its hot spot; the body rises to the upper right."""
    body = (f'<g transform="translate(2.5 20.5) rotate(45) scale(1.15)" {ROUND}>'
            f'<rect x="-2.9" y="-22.5" width="5.8" height="7.6" rx="2.9" fill="{INK}"/>'
            f'<rect x="-4.3" y="-15.2" width="8.6" height="2.7" rx="1" fill="{INK}"/>'
            f'<path d="M-2 -12.5 H2 V-5.2 L0.8 -2.4 H-0.8 L-2 -5.2 Z" fill="{PAPER}" '
            f'stroke="{INK}" stroke-width="1.3"/>'
            f'<path d="M-1.2 -8.5 H1.2 V-5.4 L0.3 -3.4 H-0.3 L-1.2 -5.4 Z" fill="{INK}"/>'
            f'<path d="M0 -2.6 V0" stroke="{INK}" stroke-width="1.4"/>'
            f'<circle cx="0" cy="0" r="1.3" fill="{INK}"/></g>')
    return cursor_svg(body)


def cursor_move():
    pts = [(-1.5, -7), (-4.5, -7), (0, -12), (4.5, -7), (1.5, -7), (1.5, -1.5)]
    ring = []
    for k in range(4):  # the up arm turned a quarter at a time
        for x, y in pts:
            for _ in range(k):
                x, y = -y, x
            ring.append(f"{16.5 + x},{16.5 + y}")
    return cursor_svg(f'<polygon points="{" ".join(ring)}" fill="{INK}"/>')


def cursor_zoom(kind):
    parts = f'<path d="M12.5 16.5 H20.5" stroke="{INK}" stroke-width="2"/>'
    if kind == "+":
        parts += f'<path d="M16.5 12.5 V20.5" stroke="{INK}" stroke-width="2"/>'
    body = (f'<path d="M22 22 L28.5 28.5" stroke="{INK}" stroke-width="3.6" '
            f'stroke-linecap="round"/>'
            f'<circle cx="16.5" cy="16.5" r="7.2" fill="{PAPER}" fill-opacity="0.55" '
            f'stroke="{INK}" stroke-width="2"/>{parts}')
    return cursor_svg(body)


def cursors():
    hand = f'<g transform="translate(3 3) scale(1.0833)">{glyph_pan(INK, PAPER, 1.1)}</g>'
    return {
        "fill": cursor_svg(crosshair() + badge(glyph_fill)),
        "colorDrop": cursor_dropper(),
        "pan": cursor_svg(hand),
        "erase": cursor_svg(crosshair() + badge(glyph_erase)),
        "deselect": cursor_svg(crosshair() + selection_badge() + sign("-")),
        "plusSelect": cursor_svg(crosshair() + selection_badge() + sign("+")),
        "wand": cursor_svg(crosshair() + wand_badge()),
        "wand_plus": cursor_svg(crosshair() + wand_badge() + sign("+")),
        "wand_minus": cursor_svg(crosshair() + wand_badge() + sign("-")),
        "zoomIn": cursor_zoom("+"),
        "zoomOut": cursor_zoom("-"),
        "move": cursor_move(),
    }


def draw_controls(out):
    """Every button state, style sheet control and cursor; returns the names written."""
    written = []

    def emit(name, width, height, svg):
        render_svg(svg, width, height, os.path.join(out, name + ".png"))
        written.append(name + ".png")

    for table, size in ((TOOL_BUTTONS, 36), (STRIP_BUTTONS, 32)):
        for base, glyph in table.items():
            for state in ("normal", "over", "press"):
                emit(f"{base}_{state}", size, size, button_svg(size, glyph, state))
    for name, (width, height, body) in controls().items():
        emit(name, width, height, svg_document(width, height, body))
    for name, svg in cursors().items():
        emit(name, CURSOR_SIZE, CURSOR_SIZE, svg)
    return written


def draw_splash_and_icon(out):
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


CREDITS_SIZE = (360, 132)


def credits_svg():
    """The About screen's credits, drawn centred over the splash: a translucent dark panel with
    white lettering, transparent around it. The splash's bottom-left corner, where the version
    text goes, stays uncovered."""
    w, h = CREDITS_SIZE
    font = "font-family=\"DejaVu Sans\" fill=\"#ffffff\" text-anchor=\"middle\""
    lines = [
        (36, 26, "bold", "Zonels"),
        (62, 13, "normal", "Pixel art on a grid of hexagons"),
        (88, 12, "normal", "Design, code and pictures: the Zonels team"),
        (108, 11, "normal", "Built with Qt, GLEW, GLU, TinyXML, libpng,"),
        (123, 11, "normal", "libjpeg-turbo, giflib and zlib. Thank you!"),
    ]
    body = (f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="12" ry="12" '
            f'fill="#101018" fill-opacity="0.72" stroke="{ACCENT}" stroke-width="2"/>')
    for y, size, weight, text in lines:
        body += (f'<text x="{w / 2}" y="{y}" font-size="{size}" font-weight="{weight}" {font}>'
                 f'{text}</text>')
    return svg_document(w, h, body)


def draw_credits(out):
    w, h = CREDITS_SIZE
    render_svg(credits_svg(), w, h, os.path.join(out, "CreditsOverlay.png"))
    return ["CreditsOverlay.png"]


# ---------------------------------------------------------------------------------------------
# Display-mode icons (<Name>_over.png, 32 x 32): each mode's cell, drawn pixel by pixel with 4 x 4
# samples per pixel and written with write_png.
# ---------------------------------------------------------------------------------------------

MODE_ICON_SIZE = 32


def rgba(text, alpha=255):
    return (int(text[1:3], 16), int(text[3:5], 16), int(text[5:7], 16), alpha)


def inside_polygon(x, y, pts):
    """Even-odd rule."""
    inside = False
    n = len(pts)
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


def near_outline(x, y, pts, width, closed=True):
    n = len(pts)
    for i in range(n if closed else n - 1):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        if math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width / 2:
            return True
    return False


def fill(pts, colour):
    return lambda x, y: colour if inside_polygon(x, y, pts) else None


def stroke(pts, colour, width=1.4, closed=True):
    return lambda x, y: colour if near_outline(x, y, pts, width, closed) else None


def draw_layers(layers, size=MODE_ICON_SIZE, samples=4):
    """RGBA pixels of the layers painted in order; a layer maps a point to a colour or None."""
    pixels = bytearray(size * size * 4)
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x, y = px + (sx + 0.5) / samples, py + (sy + 0.5) / samples
                    colour = None
                    for layer in layers:
                        colour = layer(x, y) or colour
                    if colour:
                        a = colour[3] / 255.0
                        for k in range(3):
                            acc[k] += colour[k] * a
                        acc[3] += a
            o = (py * size + px) * 4
            if acc[3] > 0:
                pixels[o:o + 4] = bytes([min(255, round(acc[k] / acc[3])) for k in range(3)]
                                        + [round(255 * acc[3] / samples ** 2)])
    return pixels


MODE_INK = rgba("#1d4f66")


def hexagon_corners(cx, cy, r):
    """Corners of a pointy-top hexagon of circumradius r as points, from the top clockwise."""
    return [(cx + r * math.cos(math.radians(-90 + 60 * k)), cy + r * math.sin(math.radians(-90 + 60 * k)))
            for k in range(6)]


def mode_standard():
    hexagon = hexagon_corners(16, 16, 14)
    return [fill(hexagon, rgba("#4cb8e4")), stroke(hexagon, MODE_INK)]


def mode_wedgel():
    up = [(2, 27), (11, 6), (20, 27)]
    down = [(11, 6), (29, 6), (20, 27)]
    return [fill(up, rgba("#f2a03d")), fill(down, rgba("#e0663a")), stroke(up, MODE_INK), stroke(down, MODE_INK)]


def mode_cubes():
    top, ur, lr, bottom, ll, ul = hexagon_corners(16, 16, 14)
    c = (16, 16)
    faces = [([top, ur, c, ul], "#bfe6f6"), ([ul, c, bottom, ll], "#4cb8e4"), ([ur, lr, bottom, c], "#2a7fa3")]
    return [fill(f, rgba(colour)) for f, colour in faces] + [stroke(f, MODE_INK, 1.1) for f, _ in faces]


def mode_starburst():
    outer = hexagon_corners(16, 16, 14)
    table = hexagon_corners(16, 16, 5.5)
    layers = []
    for k in range(6):
        a, b = outer[k], outer[(k + 1) % 6]
        layers.append(fill([(16, 16), a, b], rgba("#c86ee8" if k % 2 else "#8e3fc0")))
    layers.append(fill(table, rgba("#ecc8fa")))
    layers += [stroke(outer, MODE_INK), stroke(table, MODE_INK, 1.0)]
    return layers


def mode_bevel():
    outer = hexagon_corners(16, 16, 14)
    inner = hexagon_corners(16, 16, 8.5)
    # Light from the upper left: the faces turned towards it are bright, the others dark.
    shades = ["#9fe3a8", "#6cc47a", "#3c8c4a", "#2e6e3a", "#4da65b", "#c6f0cc"]
    layers = [fill([outer[k], outer[(k + 1) % 6], inner[(k + 1) % 6], inner[k]], rgba(shades[k])) for k in range(6)]
    layers += [fill(inner, rgba("#5fbf6d")), stroke(outer, MODE_INK), stroke(inner, MODE_INK, 0.9)]
    return layers


def mode_plus():
    a, b = 11, 21
    plus = [(a, 3), (b, 3), (b, a), (29, a), (29, b), (b, b), (b, 29), (a, 29), (a, b), (3, b), (3, a), (a, a)]
    return [fill(plus, rgba("#f05a5a")), stroke(plus, MODE_INK)]


def mode_voronoi():
    sites = [((10, 9), "#f2c94c"), ((22, 8), "#eb8f3c"), ((25, 19), "#4cb8e4"), ((15, 25), "#6cc47a"),
             ((6, 20), "#c86ee8"), ((16, 16), "#f05a5a")]

    def cell(x, y):
        if math.hypot(x - 16, y - 16) > 14:
            return None
        d = sorted((math.hypot(x - sx, y - sy), colour) for (sx, sy), colour in sites)
        return MODE_INK if d[1][0] - d[0][0] < 1.0 else rgba(d[0][1])

    ring = [(16 + 14 * math.cos(k * math.pi / 24), 16 + 14 * math.sin(k * math.pi / 24)) for k in range(48)]
    return [cell, stroke(ring, MODE_INK)]


def mode_custom():
    shape = [(6, 25), (9, 6), (17, 11), (27, 5), (25, 21), (15, 27)]
    layers = [fill(shape, rgba("#f2c94c")), stroke(shape, MODE_INK)]
    # The shape editor's handles on the corners.
    for hx, hy in shape:
        square = [(hx - 2, hy - 2), (hx + 2, hy - 2), (hx + 2, hy + 2), (hx - 2, hy + 2)]
        layers += [fill(square, rgba("#ffffff")), stroke(square, MODE_INK, 1.0)]
    return layers


MODE_ICONS = {"Standard": mode_standard, "Wedgel": mode_wedgel, "Cubes": mode_cubes, "Starburst": mode_starburst,
              "Bevel": mode_bevel, "Plus": mode_plus, "Voronoi": mode_voronoi, "Custom": mode_custom}


def draw_mode_icons(out):
    for name, layers in MODE_ICONS.items():
        write_png(os.path.join(out, name + "_over.png"), MODE_ICON_SIZE, MODE_ICON_SIZE, draw_layers(layers()))
    return [name + "_over.png" for name in MODE_ICONS]


def main():
    what = sys.argv[1:] or ["all"]
    if what not in (["all"], ["controls"], ["credits"], ["modes"]):
        sys.exit("usage: make_ui_images.py [all|controls|credits|modes]")
    out = os.path.join(ROOT, "resources", "ui")
    os.makedirs(out, exist_ok=True)
    if what == ["credits"]:
        draw_credits(out)
        print("wrote resources/ui/CreditsOverlay.png")
        return
    if what == ["modes"]:
        print(f"wrote {len(draw_mode_icons(out))} mode icons to resources/ui/")
        return
    if what == ["all"]:
        draw_splash_and_icon(out)
        draw_credits(out)
        draw_mode_icons(out)
    written = draw_controls(out)
    print(f"wrote {len(written)} images to resources/ui/")


if __name__ == "__main__":
    main()
