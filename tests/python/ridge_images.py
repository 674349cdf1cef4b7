"""Writes two 8-bit grey BMP images of curved ridges with forks (a ridge that splits at each
point of FORKS), the second shifted a little: stand-ins for two impressions of one finger where
the shared images are absent."""
import struct
import sys

import numpy as np


FORKS = [(80, 90), (200, 110), (120, 200), (230, 250), (70, 290), (160, 300), (150, 140)]


def ridges(width, height, dx, dy):
    y, x = np.mgrid[0:height, 0:width].astype(float)
    x -= dx
    y -= dy
    phase = np.hypot(x - 150, y - 500) * 2 * np.pi / 9
    for fx, fy in FORKS:
        phase += np.arctan2(y - fy, x - fx)
    return (128 + 100 * np.cos(phase)).astype(np.uint8)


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


def impressions():
    """The two images as arrays."""
    return ridges(300, 360, 0, 0), ridges(300, 360, 6, -5)


if __name__ == "__main__":  # ridge_images.py FIRST.bmp SECOND.bmp
    for path, pixels in zip(sys.argv[1:3], impressions()):
        write_bmp(path, pixels)
