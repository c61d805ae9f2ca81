#!/usr/bin/env python3
"""Writes the scenario's cartoon files into pub/ (run once; the files are committed).

bird.car: a strip of two 20 x 20 frames on magenta (the picture's transparent
colour, its bottom-left pixel): frame 0 a red 10 x 10 square in the middle,
frame 1 a blue one. Its picture is a 24-bit BMP 16 bytes after the header.
"""
import struct
from pathlib import Path

MAGENTA, RED, BLUE = (255, 0, 255), (255, 0, 0), (0, 0, 255)


def bmp(width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bottom row first
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


def strip(x, y):
    frame, fx = divmod(x, 20)
    if 5 <= fx < 15 and 5 <= y < 15:
        return RED if frame == 0 else BLUE
    return MAGENTA


def cartoon(frames, picture, gap=16):
    offset = 12 + gap
    return struct.pack("<2sIIH", b"SN", offset, 0, frames) + bytes(gap) + picture


out = Path(__file__).resolve().parent / "pub"
(out / "bird.car").write_bytes(cartoon(2, bmp(40, 20, strip)))
# Damaged: the signature is wrong; and more frames than the strip has pixels.
(out / "nosig.car").write_bytes(b"XY" + cartoon(2, bmp(40, 20, strip))[2:])
(out / "wide.car").write_bytes(cartoon(41, bmp(40, 20, strip)))
