#!/usr/bin/env python3
"""Draws the panel's tray pictures as 32x32 PNGs: the handset, and the handset with its
light mark on green or on red. Run it here to make them anew."""
import struct
import zlib

SIZE = 32
HANDSET = (48, 48, 48, 255)


def inside_rounded(x, y, left, top, right, bottom, r):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def picture(mark=None):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            px = (0, 0, 0, 0)
            if (inside_rounded(x, y, 6, 4, 12, 27, 3) or inside_rounded(x, y, 3, 2, 16, 8, 3)
                    or inside_rounded(x, y, 3, 23, 16, 29, 3)):
                px = HANDSET
            if mark:
                d = (x - 23) ** 2 + (y - 16) ** 2
                if d <= 36:
                    px = mark if d <= 25 else (mark[0] // 2, mark[1] // 2, mark[2] // 2, 255)
            row.append(px)
        rows.append(row)
    return rows


def png(rows):
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


for name, mark in (("handset", None), ("handset-green", (32, 176, 48, 255)),
                   ("handset-red", (208, 32, 32, 255))):
    with open(name + ".png", "wb") as f:
        f.write(png(picture(mark)))
