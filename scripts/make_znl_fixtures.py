#!/usr/bin/env python3
"""Writes the document fixtures of the tests: ".znl" files of every older format version, the
special cases the reader repairs, and "ZontureData" blocks of several versions.

Pure Python: python3 scripts/make_znl_fixtures.py

The files go to tests/core/fixtures/ and, as seeds, to fuzz/corpus/znl/ and fuzz/corpus/zonture/.
Every value a test checks is chosen here; the comments name what the reader should make of it.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ui_images import png_bytes  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FIXTURES = os.path.join(ROOT, "tests", "core", "fixtures")
ZNL_SEEDS = os.path.join(ROOT, "fuzz", "corpus", "znl")
ZONTURE_SEEDS = os.path.join(ROOT, "fuzz", "corpus", "zonture")

MAGIC = b"ZONELS!"
BIAS = 0x7FFFFFF


# ---- Primitive encodings ---------------------------------------------------------------------

def i32(v):
    """Little-endian int32 of the outer structure."""
    return struct.pack("<i", v)


def f32(v):
    """Little-endian float of the settings record."""
    return struct.pack("<f", v)


def be_f32(v):
    return struct.pack(">f", v)


def be_i32b(v):
    """Biased big-endian int32 of the texture block."""
    return struct.pack(">I", (v + BIAS) & 0xFFFFFFFF)


def be_i64(v):
    """Two big-endian words, low word first."""
    v &= 0xFFFFFFFFFFFFFFFF
    return struct.pack(">II", v & 0xFFFFFFFF, v >> 32)


def cstr(text):
    return text.encode("latin-1") + b"\0"


# ---- Document pieces ---------------------------------------------------------------------------

def cell(r, g, b, a, tex=0):
    return bytes([r, g, b, a, tex]) + bytes(7)


def cells(count, first=1):
    """count cells, cell i coloured (first + i, 2 * i mod 256, 100, 255) with texture i mod 3."""
    return b"".join(cell((first + i) % 256, (2 * i) % 256, 100, 255, i % 3) for i in range(count))


def docdata(**f):
    """The 1024-byte settings record in this program's layout."""
    d = bytearray(1024)

    def put(offset, data):
        d[offset:offset + len(data)] = data

    put(0, i32(f.get("cropX0", 0)))
    put(4, i32(f.get("cropX1", 36)))
    put(8, i32(f.get("cropY0", 0)))
    put(12, i32(f.get("cropY1", 36)))
    put(16, bytes(f.get("gridColor", (43, 43, 43, 255))))
    put(24, f32(f.get("glowAmount", 0.02)))
    put(28, f32(f.get("glowRadius", 6.0)))
    d[32] = f.get("glowInvert", 0)
    put(36, bytes(f.get("canvasColor", (63, 63, 63, 255))))
    d[40] = f.get("canvasType", 0)
    d[41] = f.get("glowDisabled", 0)
    put(44, f32(f.get("outlineWidth", 0.05)))
    put(48, struct.pack("<Q", f.get("glowPointer", 0)))
    put(56, i32(f.get("glowWidth", 256)))
    put(60, i32(f.get("glowHeight", 256)))
    d[64] = f.get("hasCustomGlow", 0)
    d[65] = f.get("gridDisabled", 0)
    d[66] = f.get("exportBorders", 0)
    put(72, struct.pack("<Q", f.get("canvasPointer", 0)))
    put(80, i32(f.get("canvasWidth", 0)))
    put(84, i32(f.get("canvasHeight", 0)))
    d[88] = f.get("HideGrid", 0)
    d[89] = f.get("ZonelTransparency", 0)
    put(96, struct.pack("<Q", f.get("compressedPointer", 0)))
    put(104, i32(f.get("compressedSize", 0)))
    d[108] = f.get("Zonturing", 0)
    put(112, f32(f.get("zoom", 25.0)))
    put(116, f32(f.get("panX", -25.0)))
    put(120, f32(f.get("panY", 14.0)))
    d[124] = f.get("halftone", 0)
    d[125] = f.get("wrapped", 0)
    return bytes(d)


def line9(x, y, k, color, width):
    return i32(x) + i32(y) + i32(k) + bytes(color) + struct.pack("b", width)


def line5(c, k, color, width):
    return i32(c) + i32(k) + bytes(color) + struct.pack("b", width)


def line2(m, color, width):
    return i32(m) + bytes(color) + struct.pack("b", width)


def standard_blob():
    return i32(5) + b"\0"


MODES = ["Standard", "Wedgel", "Cubes", "Starburst", "Bevel", "Plus", "Voronoi", "Custom"]


def modes(current="Standard", names=MODES):
    out = i32(len(names))
    for name in names:
        out += i32(len(name)) + name.encode() + bytes([1 if name == current else 0]) + standard_blob()
    return out


def block(name, data):
    return cstr(name) + i32(len(data)) + data


def version_block(combined, text):
    return block("VersionData", b"\x01" + i32(combined) + cstr(text))


# ---- Texture blocks --------------------------------------------------------------------------------

TEXTURE_PNG = png_bytes(2, 2, bytes([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128]))


def zonture_record(version, file_bytes=b"", path="", mod_time=0, rotation=0.0, scale=1.0, pan=(0.5, -0.5),
                   tile_mode=1, sample=0, wrap=0, flips=(0, 0), crop=None, relative="", blend=0, opacity=1.0,
                   no_glow=0):
    out = be_f32(rotation) + be_f32(scale) + be_f32(pan[0]) + be_f32(pan[1])
    if version >= 2:
        out += bytes([tile_mode])
    out += be_i32b(len(file_bytes)) + file_bytes
    if version >= 3:
        out += cstr(path)
    if version >= 4:
        out += be_i64(mod_time)
    if version >= 5:
        out += bytes([sample, wrap])
    if version >= 6:
        out += bytes(flips)
    if version >= 7:
        cropped, x, y, w, h = crop if crop else (0, 0.0, 0.0, 0.0, 0.0)
        out += bytes([cropped]) + be_f32(x) + be_f32(y) + be_f32(w) + be_f32(h)
    if version >= 8:
        out += cstr(relative)
    if version >= 9:
        out += bytes([blend])
    if version >= 10:
        out += be_f32(opacity) + bytes([no_glow])
    return out


def zonture_block(version, records, live_update=0):
    out = bytes([version]) + be_i32b(len(records)) + b"".join(records)
    if version >= 4:
        out += bytes([live_update])
    return out


ZONTURE_V1 = zonture_block(1, [
    # rotation 30, scale 2, pan (0.25, -0.75), the 2 x 2 picture; Global mapping stays.
    zonture_record(1, TEXTURE_PNG, rotation=30.0, scale=2.0, pan=(0.25, -0.75)),
    zonture_record(1),
])
ZONTURE_V7 = zonture_block(7, [
    zonture_record(7, TEXTURE_PNG, path="/textures/red.png", mod_time=1234567890123, tile_mode=0, sample=1,
                   wrap=2, flips=(1, 0), crop=(1, 1.0, 0.0, 1.0, 2.0)),
], live_update=1)
ZONTURE_V10 = zonture_block(10, [
    zonture_record(10, TEXTURE_PNG, path="/textures/red.png", mod_time=42, tile_mode=0x82, sample=1, wrap=3,
                   flips=(0, 1), crop=(1, 0.0, 1.0, 2.0, 1.0), relative="../textures/red.png", blend=2,
                   opacity=0.5, no_glow=1),
    zonture_record(10, b"not a picture", path="/textures/broken.png"),
])

# Crops a placeholder must leave alone: the picture missing (no bytes), bytes no decoder reads,
# and a crop whose buffer the image limits refuse (5000 x 5000 x 4 bytes is more than the fuzz
# targets allow; the tests lower the limit to the same). Each is written back as read.
ZONTURE_CROP_KEPT = zonture_block(10, [
    zonture_record(10, path="/textures/missing.png", crop=(1, 10.0, 20.0, 100.0, 50.0)),
    zonture_record(10, b"not a picture", path="/textures/broken.png", crop=(1, 10.0, 20.0, 100.0, 50.0)),
    zonture_record(10, TEXTURE_PNG, path="/textures/red.png", crop=(1, 1.0, 1.0, 5000.0, 5000.0)),
])


# ---- The documents ---------------------------------------------------------------------------------

def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def documents():
    docs = {}
    # Version 0: cells only, in a grid 256 wide: (0..5, 0).
    docs["v0.znl"] = MAGIC + b"\x00" + i32(3) + i32(2) + cells(6)
    # Legacy file (no magic) with version byte 1: cells at (0..3, 0), then the settings record.
    docs["legacy.znl"] = (i32(2) + i32(2) + cells(4) + b"\x01" +
                          docdata(cropX1=2, cropY1=2, gridColor=(1, 2, 3, 255), glowAmount=0.5, zoom=26.0))
    # Version 2: lines as int32 M: M = 7 lands in cell 1, edge 1; M = -3 is skipped.
    docs["v2.znl"] = (MAGIC + b"\x02" + i32(3) + i32(1) + cells(3) + docdata(cropX1=3, cropY1=1) + i32(2) +
                      line2(7, (0x11, 0x22, 0x33, 0x44), 5) + line2(-3, (9, 9, 9, 9), 1))
    # Version 5: cells in the canvas, lines by cell index in a grid 512 wide (c = 513: column 1,
    # row 1, edge 2), modes, blocks.
    docs["v5.znl"] = (MAGIC + b"\x05" + i32(2) + i32(2) + cells(4) + docdata(cropX1=2, cropY1=2) + i32(1) +
                      line5(513, 2, (5, 6, 7, 8), 3) + modes("Wedgel", MODES[:2]) +
                      block("ZontureData", ZONTURE_V1) + version_block(10100, "Zonels Version 1.1.0 Build 1800 Mac OS X"))
    # Version 6 with a canvas image: stored with red and blue exchanged.
    canvas = png_bytes(2, 1, bytes([10, 20, 30, 255, 40, 50, 60, 255]))
    docs["v6-canvas.znl"] = (MAGIC + b"\x06" + i32(2) + i32(1) + cells(2) +
                             docdata(cropX1=2, cropY1=1, canvasType=2, canvasWidth=2, canvasHeight=1,
                                     compressedSize=len(canvas), canvasPointer=0x7F001234, compressedPointer=0x7F005678) +
                             i32(0) + modes() + block("CanvasImageCompressed", canvas) +
                             version_block(10100, "Zonels Version 1.1.0 Build 1800 Mac OS X"))
    # Version 9, the current layout: a custom glow, lines with edge 31 (read as 0), and records
    # off the grid or with a negative edge (skipped); no zoom stored.
    glow = bytes(range(16))
    docs["v9.znl"] = (MAGIC + b"\x09" + i32(3) + i32(3) + cells(9) +
                      docdata(cropX1=3, cropY1=3, glowWidth=2, glowHeight=2, hasCustomGlow=1, zoom=0.0,
                              panX=1.5, panY=-2.0, glowPointer=0xDEADBEEF) +
                      i32(5) + line9(1, 2, 3, (1, 2, 3, 4), 10) + line9(2, 0, 31, (5, 6, 7, 8), 20) +
                      line9(-1, 0, 0, (9, 9, 9, 9), 1) + line9(500, 0, 0, (9, 9, 9, 9), 1) +
                      line9(0, 0, -2, (9, 9, 9, 9), 1) +
                      modes("Cubes") + block("GlowBufferRaw", glow) + block("ZontureData", ZONTURE_V10) +
                      block("Mystery", b"\x01\x02") + version_block(10200, "Zonels Version 1.2.0 Build 2325 Fixture"))
    # A Windows build's version 7: the settings record four bytes (then eight) earlier than
    # this program's from offset 66 on. The reader moves it back and keeps the canvas image.
    win = bytearray(docdata(cropX1=2, cropY1=2, canvasType=2, zoom=0.0, panX=0.0, panY=0.0))
    win[66:128] = bytes(62)
    win[84] = 1                               # HideGrid
    win[85] = 100                             # ZonelTransparency
    win[88:92] = struct.pack("<I", 0x0BADF00D)  # its 32-bit pointer to the compressed image
    win[92:96] = i32(9999)                    # its compressed size
    win[100] = 1                              # Zonturing
    win[104:108] = f32(50.0)                  # zoom
    win[108:112] = f32(3.5)                   # panX
    win[112:116] = f32(-2.5)                  # panY
    win[116] = 1                              # halftone
    docs["windows7.znl"] = (MAGIC + b"\x07" + i32(2) + i32(2) + cells(4) + bytes(win) + i32(0) + modes() +
                            block("CanvasImageCompressed", canvas) +
                            version_block(10100, "Zonels Version 1.1.0 Build 1800 Windows 7"))
    # The ZNLV6 glow: the glow size sits four bytes early, with the three flags after it.
    v6 = bytearray(docdata(cropX1=2, cropY1=1))
    v6[52:56] = i32(2)   # glow width
    v6[56:60] = i32(2)   # glow height
    v6[60:64] = bytes([0, 1, 1, 0])  # hasCustomGlow, gridDisabled, exportBorders
    v6[84] = 1           # HideGrid
    v6[85] = 64          # ZonelTransparency
    docs["znlv6-glow.znl"] = (MAGIC + b"\x06" + i32(2) + i32(1) + cells(2) + bytes(v6) + i32(0) + modes() +
                              block("GlowBufferRaw", bytes(range(100, 116))) +
                              version_block(10100, "Zonels Version 1.1.0 Build 1700 ZNLV6"))
    # A current display mode this program does not have.
    docs["unknown-mode.znl"] = (MAGIC + b"\x09" + i32(1) + i32(1) + cells(1) + docdata(cropX1=1, cropY1=1) +
                                i32(0) + modes("Hexagonz", ["Standard", "Hexagonz"]) +
                                version_block(10200, "Zonels Version 1.2.0 Build 2325 Fixture"))
    # Version 10: newer than this program.
    docs["v10.znl"] = (MAGIC + b"\x0a" + i32(1) + i32(1) + cells(1) + docdata(cropX1=1, cropY1=1) + i32(0) +
                       modes() + version_block(10300, "Zonels Version 1.3.0 Build 3000 Fixture"))
    # A version block naming a newer release inside a version 9 file.
    docs["newer-versiondata.znl"] = (MAGIC + b"\x09" + i32(1) + i32(1) + cells(1) + docdata(cropX1=1, cropY1=1) +
                                     i32(0) + modes() + version_block(10300, "Zonels Version 1.3.0 Build 3000 Fixture"))
    return docs


def main():
    for name, data in documents().items():
        write(FIXTURES, name, data)
        write(ZNL_SEEDS, name, data)
    for name, data in (("zonture-v1.bin", ZONTURE_V1), ("zonture-v7.bin", ZONTURE_V7),
                       ("zonture-v10.bin", ZONTURE_V10), ("zonture-crop-kept.bin", ZONTURE_CROP_KEPT)):
        write(FIXTURES, name, data)
        write(ZONTURE_SEEDS, name, data)


if __name__ == "__main__":
    main()
