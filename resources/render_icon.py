#!/usr/bin/env python3
"""Renders favscripts.svg's shapes into favscripts.png (64x64, RGBA), with no library beyond
Python's own: the windows take the PNG as their icon, where Qt may have no SVG support."""
import struct
import sys
import zlib

SIZE, SAMPLES = 64, 4
STAR = [(32, 6)]
for dx, dy in [(6, 12), (13, 2), (-9.5, 9), (2.3, 13), (-11.8, -6.2), (-11.8, 6.2), (2.3, -13), (-9.5, -9), (13, -2)]:
    STAR.append((STAR[-1][0] + dx, STAR[-1][1] + dy))
# (shape, colour, opacity): rectangles as (x, y, w, h), the star as a polygon
SHAPES = [((2, 38, 60, 22), (0x2D, 0x6C, 0xDF), 0.85), ((6, 43, 14, 5), (255, 255, 255), 1.0),
          ((24, 42, 34, 3), (255, 255, 255), 0.9), ((24, 48, 26, 3), (255, 255, 255), 0.9),
          ((24, 54, 30, 3), (255, 255, 255), 0.9), (STAR, (0xF5, 0xB4, 0x00), 1.0)]


def inside(shape, x, y):
    if isinstance(shape, tuple):
        sx, sy, w, h = shape
        return sx <= x < sx + w and sy <= y < sy + h
    hit, n = False, len(shape)
    for i in range(n):
        (x1, y1), (x2, y2) = shape[i], shape[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def pixel(px, py):
    r = g = b = a = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x, y = px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES
            cr = cg = cb = ca = 0.0
            for shape, (sr, sg, sb), op in SHAPES:
                if inside(shape, x, y):  # "over" compositing, premultiplied
                    cr, cg, cb = sr * op + cr * (1 - op), sg * op + cg * (1 - op), sb * op + cb * (1 - op)
                    ca = op + ca * (1 - op)
            r, g, b, a = r + cr, g + cg, b + cb, a + ca
    n = SAMPLES * SAMPLES
    if a == 0:
        return bytes(4)
    return bytes([round(r / a), round(g / a), round(b / a), round(255 * a / n)])


rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
open(sys.argv[1] if len(sys.argv) > 1 else "favscripts.png", "wb").write(png)
