#!/usr/bin/env python3
"""Draws the pointer shown while a row of the document list is moved: a row being held,
with arrows up and down. Writes a 32x32 icon with an alpha channel.

Usage: drag_ico.py OUTPUT.ico
"""
import struct
import sys

SIZE = 32
CLEAR = (0, 0, 0, 0)
INK = (40, 70, 140, 255)      # dark blue
ROW = (255, 255, 255, 255)
EDGE = (0, 0, 0, 255)


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def put(x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            px[y][x] = c

    def rect(x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                put(x, y, c)

    # The held row: a white bar with a black edge across the middle.
    rect(2, 12, 29, 19, EDGE)
    rect(3, 13, 28, 18, ROW)
    for x in range(6, 26, 3):           # text on the row
        rect(x, 15, x + 1, 16, INK)

    # Arrow heads above and below, outlined so they show on any background.
    for i in range(7):
        rect(15 - i - 1, 2 + i, 16 + i + 1, 2 + i, EDGE)
        rect(15 - i - 1, 29 - i, 16 + i + 1, 29 - i, EDGE)
    for i in range(6):
        rect(15 - i, 3 + i, 16 + i, 3 + i, INK)
        rect(15 - i, 28 - i, 16 + i, 28 - i, INK)
    # Shafts between the heads and the row.
    rect(13, 9, 18, 11, EDGE)
    rect(14, 9, 17, 11, INK)
    rect(13, 20, 18, 22, EDGE)
    rect(14, 20, 17, 22, INK)
    return px


def ico(px):
    # One 32-bit DIB image: header, bottom-up BGRA rows, then the 1-bit AND mask.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(px):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask = bytearray()
    for row in reversed(px):
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    image = header + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(ico(draw()))
