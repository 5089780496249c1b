"""Decodes tile files with PIL and compares their pixels with the expected colours.

usage: check_tiles.py TILES EXPECTED COUNT BITS
TILES holds 0.bmp ... COUNT-1.bmp; EXPECTED holds N.rgb (raw red, green, blue bytes, rows top-down) and
N.size ("width height") for each tile. At 16 bits only the 5-6-5 bits are compared, since decoders widen
them back to 8 bits in different ways.
"""
import os
import sys

from PIL import Image


def significant(rgb, bits):
    if bits != 16:
        return rgb
    return bytes(v >> (2 if i % 3 == 1 else 3) for i, v in enumerate(rgb))


def check(tiles, expected, number, bits):
    with open(os.path.join(expected, f"{number}.size")) as f:
        width, height = map(int, f.read().split())
    with open(os.path.join(expected, f"{number}.rgb"), "rb") as f:
        want = f.read()
    with Image.open(os.path.join(tiles, f"{number}.bmp")) as image:
        if image.format != "BMP":
            return f"{number}.bmp: format {image.format}"
        if image.size != (width, height):
            return f"{number}.bmp: size {image.size}, expected {(width, height)}"
        got = image.convert("RGB").tobytes()
    got, want = significant(got, bits), significant(want, bits)
    if got != want:
        pixel = next(i for i in range(len(want)) if got[i] != want[i]) // 3
        return (f"{number}.bmp: pixel ({pixel % width}, {pixel // width}) differs: "
                f"{tuple(got[3 * pixel:3 * pixel + 3])} against {tuple(want[3 * pixel:3 * pixel + 3])}")
    return None


def main():
    tiles, expected, count, bits = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    failures = [f for f in (check(tiles, expected, n, bits) for n in range(count)) if f]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
