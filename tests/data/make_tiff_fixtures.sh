#!/usr/bin/env bash
# Regenerates the TIFF fixtures in tiff/ with libtiff's own tools (Debian libtiff-tools:
# ppm2tiff, tiffcp), so that the reader is checked against an encoder that is not ours.
# The product never links libtiff; it only makes these files. Every grey_*.tif must read as
# picture.pgm and every bilevel_*.tif as picture.pbm.
set -euo pipefail
cd "$(dirname "$0")"
command -v tiffcp >/dev/null || { echo "needs tiffcp: apt-get install libtiff-tools" >&2; exit 1; }

# A 37 x 21 grey picture with flat parts (so that the compressions have runs to find) and a
# bilevel 29 x 11 one; neither is symmetric.
python3 - <<'PY'
w, h = 37, 21
grey = bytearray((0 if x < 6 else (x * 37 + y * 11 + x * y * 5) & 255) if y % 7 else 200
                 for y in range(h) for x in range(w))
open("picture.pgm", "wb").write(b"P5\n%d %d\n255\n" % (w, h) + grey)
bw, bh = 29, 11
rows = b""
for y in range(bh):
    bits = [1 if (x * 3 + y * 5) % 7 < 3 or x == y else 0 for x in range(bw)]
    bits += [0] * (-bw % 8)
    rows += bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
open("picture.pbm", "wb").write(b"P4\n%d %d\n" % (bw, bh) + rows)
PY

rm -rf tiff && mkdir tiff
ppm2tiff -c none picture.pgm base_grey.tif
ppm2tiff -c none picture.pbm base_bilevel.tif
for order in B L; do
  for compression in none lzw packbits; do
    for layout in strips4 strip1 tiles; do
      case $layout in
        strips4) layout_args=(-r 4) ;;
        strip1) layout_args=(-r 1000) ;;
        tiles) layout_args=(-t -w 16 -l 16) ;;
      esac
      for fill in msb2lsb lsb2msb; do
        tiffcp -"$order" -c "$compression" "${layout_args[@]}" -f "$fill" base_grey.tif \
          "tiff/grey_${order}_${compression}_${layout}_${fill}.tif"
      done
    done
    tiffcp -"$order" -c "$compression" -r 3 base_bilevel.tif "tiff/bilevel_${order}_${compression}.tif"
  done
done
rm base_grey.tif base_bilevel.tif
