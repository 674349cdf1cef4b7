#!/usr/bin/env bash
# Regenerates the BMP fixtures in bmp/ with netpbm's ppmtobmp (Debian netpbm), an encoder
# that is not ours: palettes of 1, 4 and 8 bits and 24-bit pixels, with the Windows and the
# old OS/2 (core) header. Every colours16_*.bmp must read as the grey means of
# colours16.ppm, every colours2_*.bmp as those of colours2.ppm.
set -euo pipefail
cd "$(dirname "$0")"
command -v ppmtobmp >/dev/null || { echo "needs ppmtobmp: apt-get install netpbm" >&2; exit 1; }

# 13 x 7 pictures (13: no depth fills a row to a multiple of 4 bytes) of 16 and 2 colours.
python3 - <<'PY'
w, h = 13, 7
colours = [(i * 17, 255 - i * 13, (i * 91) % 256) for i in range(16)]
def write(name, count):
    pixels = bytearray()
    for y in range(h):
        for x in range(w):
            pixels += bytes(colours[(x * 3 + y * 5 + x * y) % count])
    open(name, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
write("colours16.ppm", 16)
write("colours2.ppm", 2)
PY

rm -rf bmp && mkdir bmp
for header in windows os2; do
  for bits in 4 8 24; do
    ppmtobmp -"$header" -bpp="$bits" colours16.ppm > "bmp/colours16_${header}_${bits}.bmp" 2>/dev/null
  done
  ppmtobmp -"$header" -bpp=1 colours2.ppm > "bmp/colours2_${header}_1.bmp" 2>/dev/null
done
