#!/usr/bin/env bash
# Renders the application icon's PNG sizes and the macOS .icns from corvane.svg. Run after changing the
# SVG and commit what it writes; builds only copy the results, so they need no SVG renderer.
# Needs rsvg-convert (Debian: librsvg2-bin) and python3.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256 512 1024; do
    rsvg-convert -w "$size" -h "$size" corvane.svg -o "corvane-$size.png"
done
# An .icns is a list of (type, length, PNG) records; each type names one pixel size.
python3 - <<'PY'
import struct
records = [(b"icp4", 16), (b"icp5", 32), (b"ic11", 32), (b"ic12", 64), (b"ic07", 128),
           (b"ic13", 256), (b"ic08", 256), (b"ic14", 512), (b"ic09", 512), (b"ic10", 1024)]
body = b""
for kind, size in records:
    png = open(f"corvane-{size}.png", "rb").read()
    body += kind + struct.pack(">I", len(png) + 8) + png
open("corvane.icns", "wb").write(b"icns" + struct.pack(">I", len(body) + 8) + body)
PY
rm -f corvane-1024.png
