"""Writes two 8-bit grey BMP images of concentric ridges, the second shifted a little: stand-ins
for two impressions of one finger where the shared images are absent."""
import struct
import sys

import numpy as np


def ridges(width, height, cx, cy):
    y, x = np.mgrid[0:height, 0:width]
    r = np.hypot(x - cx, y - cy)
    return (128 + 100 * np.cos(r * 2 * np.pi / 9)).astype(np.uint8)


def write_bmp(path, pixels):
    height, width = pixels.shape
    stride = (width + 3) & ~3
    palette = b"".join(bytes((g, g, g, 0)) for g in range(256))
    offset = 14 + 40 + len(palette)
    size = offset + stride * height
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", size, 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, stride * height, 0, 0, 256, 0))
        f.write(palette)
        for row in pixels[::-1]:  # bottom-up
            f.write(row.tobytes() + bytes(stride - width))


write_bmp(sys.argv[1], ridges(300, 360, 150, 170))
write_bmp(sys.argv[2], ridges(300, 360, 156, 165))
