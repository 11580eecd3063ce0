#!/usr/bin/env python3
"""Draws the application icon: a spectrum mark, as SVG and as a 256 px PNG (no libraries needed).

    packaging/make_icon.py   # writes orbaneconnect.svg and orbaneconnect.png beside itself
"""
import math
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent
SIZE = 256
BASE = 204.0
X0, X1 = 32.0, 228.0
STOPS = [(0.0, (0x5b, 0x2b, 0xd1)), (0.25, (0x1f, 0x6f, 0xe0)), (0.45, (0x17, 0xb3, 0x7a)),
         (0.62, (0xe8, 0xd2, 0x1d)), (0.8, (0xf0, 0x8a, 0x1c)), (1.0, (0xd7, 0x26, 0x1e))]


def curve(x):
    """Height of the spectrum above the baseline at x."""
    return 122 * math.exp(-((x - 108) / 24) ** 2) + 78 * math.exp(-((x - 198) / 14) ** 2) + 6


def colour(x):
    t = min(max((x - X0) / (X1 - X0), 0.0), 1.0)
    for (t0, c0), (t1, c1) in zip(STOPS, STOPS[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return tuple(round(a + (b - a) * f) for a, b in zip(c0, c1))
    return STOPS[-1][1]


def inside_rounded(x, y, r=40, m=8):
    cx = min(max(x, m + r), SIZE - m - r)
    cy = min(max(y, m + r), SIZE - m - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and m <= x <= SIZE - m and m <= y <= SIZE - m


def png():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            x, y = px + 0.5, py + 0.5
            pixel = (0, 0, 0, 0)
            if inside_rounded(x, y):
                pixel = (0x1d, 0x22, 0x33, 255)
                if X0 <= x <= X1:
                    top = BASE - curve(x)
                    if abs(y - top) <= 3:
                        pixel = (255, 255, 255, 255)
                    elif top < y <= BASE:
                        pixel = colour(x) + (255,)
                if abs(y - BASE - 2) <= 2 and X0 - 4 <= x <= X1 + 4:
                    pixel = (0x88, 0x90, 0xa8, 255)
            row += bytes(pixel)
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def svg():
    points = " ".join("%.1f,%.1f" % (x, BASE - curve(x)) for x in [X0 + i * (X1 - X0) / 98 for i in range(99)])
    stops = "".join('<stop offset="%g" stop-color="#%02x%02x%02x"/>' % ((t,) + c) for t, c in STOPS)
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs><linearGradient id="spectrum" gradientUnits="userSpaceOnUse" x1="{X0}" y1="0" x2="{X1}" y2="0">{stops}</linearGradient></defs>
  <rect x="8" y="8" width="240" height="240" rx="40" fill="#1d2233"/>
  <polygon points="{X0},{BASE} {points} {X1},{BASE}" fill="url(#spectrum)"/>
  <polyline points="{points}" fill="none" stroke="#ffffff" stroke-width="6" stroke-linejoin="round"/>
  <line x1="{X0 - 4}" y1="{BASE + 2}" x2="{X1 + 4}" y2="{BASE + 2}" stroke="#8890a8" stroke-width="4"/>
</svg>
'''


if __name__ == "__main__":
    (HERE / "orbaneconnect.png").write_bytes(png())
    (HERE / "orbaneconnect.svg").write_text(svg())
