#!/usr/bin/env python3
"""Draws the assistant's status-bar icon and writes it as resource/App.ico.

A blue shield with a white "T", at 16, 32 and 48 pixels, each a 32-bit BGRA bitmap entry (the
form every ICO reader takes). Run from the top of the repository after changing the drawing.
"""
import struct
import sys

BLUE = (0x1F, 0x5F, 0xA8)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per axis, for smooth edges


def inside_shield(x, y):
    """Unit coordinates, 0..1 both ways, y downwards."""
    if x < 0.1 or x > 0.9 or y < 0.06:
        return False
    if y <= 0.55:
        return True
    # The lower half narrows to a point at the bottom.
    half_width = 0.4 * (1.0 - (y - 0.55) / 0.41)
    return abs(x - 0.5) <= half_width and y <= 0.96


def inside_letter(x, y):
    bar = 0.24 <= y <= 0.36 and 0.27 <= x <= 0.73
    stem = 0.24 <= y <= 0.76 and 0.44 <= x <= 0.56
    return bar or stem


def pixel(size, px, py):
    shield = letter = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if inside_shield(x, y):
                shield += 1
                if inside_letter(x, y):
                    letter += 1
    total = SAMPLES * SAMPLES
    if shield == 0:
        return (0, 0, 0, 0)
    mix = letter / shield
    rgb = tuple(round(b * (1 - mix) + w * mix) for b, w in zip(BLUE, WHITE))
    return rgb + (round(255 * shield / total),)


def bitmap_entry(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for py in reversed(range(size)):  # bottom-up
        row = bytearray()
        for px in range(size):
            r, g, b, a = pixel(size, px, py)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_row = bytes(((size + 31) // 32) * 4)  # all opaque: the alpha channel decides
    return header + b"".join(rows) + mask_row * size


def main(path):
    sizes = (16, 32, 48)
    entries = [bitmap_entry(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, entries):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(entries)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resource/App.ico")
