#!/usr/bin/env python3
"""Writes the small Flash movie of the web-flash scenario, byte by byte as
the SWF format lays it out: a one-frame movie with a green background whose
frame sends two FSCommands (fscommand() compiles to a getURL of
"FSCommand:NAME" with the arguments as its target): "vellion" with an action
line, and "hello" with "world".

    scripts/make-swf-fixture.py OUT.swf
"""
import struct
import sys


def bits(values, nbits):
    out, acc, n = bytearray(), 0, 0
    for v, width in values:
        for i in range(width - 1, -1, -1):
            acc = (acc << 1) | ((v >> i) & 1)
            n += 1
            if n == 8:
                out.append(acc)
                acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def tag(code, body=b""):
    if len(body) < 63:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def get_url(url, target):
    payload = url.encode("latin-1") + b"\0" + target.encode("latin-1") + b"\0"
    return b"\x83" + struct.pack("<H", len(payload)) + payload


def movie(width_px=200, height_px=100):
    nbits = 15
    rect = bits([(nbits, 5), (0, nbits), (width_px * 20, nbits), (0, nbits), (height_px * 20, nbits)], nbits)
    header_rest = rect + struct.pack("<BBH", 0, 12, 1)  # 12 frames a second, one frame
    actions = get_url("FSCommand:vellion", 'SetVar "[Movie]" "played"') + get_url("FSCommand:hello", "world") + b"\0"
    body = tag(9, bytes([0x00, 0xC0, 0x00])) + tag(12, actions) + tag(1) + tag(0)
    total = 8 + len(header_rest) + len(body)
    return b"FWS" + bytes([6]) + struct.pack("<I", total) + header_rest + body


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(movie())
