#!/usr/bin/env python3
"""Writes the nine-patch tile BoxShadow stretches into every shadow of the UI kit.

A shadow's strength at a point is the product of two ramps, one across and one down, each rising
from the glow's outer edge over a band of `blur + 2 * corner` pixels as smoothstep(t) squared. The
ramp has one shape whatever the band, so one tile serves every blur and corner radius: BoxShadow
scales it so that BORDER tile pixels cover the band. The middle pixel is the flat inside.

Only the standard library, and the same bytes on every run:
    tools/shadow_tile/make_shadow_tile.py app/assets/visual/shadows/shadow_tile_32.png
"""

import struct
import sys
import zlib

# Tile pixels per ramp; BoxShadow.qml reads the tile by this number in its name.
BORDER = 32


def ramp(t: float) -> float:
    t = min(max(t, 0.0), 1.0)
    s = t * t * (3.0 - 2.0 * t)
    return s * s


def profile(border: int) -> list[float]:
    # Sampled at pixel centres; the middle pixel is the inside, at full strength.
    rise = [ramp((i + 0.5) / border) for i in range(border)]
    return rise + [1.0] + rise[::-1]


def png(width: int, height: int, rows: list[bytes]) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    # Grey and alpha, 8 bits each: black with the strength as alpha.
    header = struct.pack(">IIBBBBB", width, height, 8, 4, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def tile(border: int) -> bytes:
    p = profile(border)
    rows = [bytes(v for x in p for v in (0, round(255 * x * y))) for y in p]
    return png(len(p), len(p), rows)


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print(f"usage: {argv[0]} OUTPUT.png", file=sys.stderr)
        return 2
    try:
        with open(argv[1], "wb") as out:
            out.write(tile(BORDER))
    except OSError as error:
        print(f"{argv[0]}: cannot write {argv[1]}: {error.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
