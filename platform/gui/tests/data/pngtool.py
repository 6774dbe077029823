#!/usr/bin/env python3
"""Writes and reads PNG files with zlib and struct only, as an independent
check of the view layer's PNG reading and writing.

  pngtool.py write PATH KIND WIDTH HEIGHT [PATH KIND WIDTH HEIGHT ...]
      KIND pattern: RGBA, pixel (x, y) = (x*60 % 256, y*100 % 256, 255 - x*60 % 256, 255 or 128 on odd x+y)
      KIND blocks:  RGBA, the left half red, the right half blue
      KIND grey:    8-bit grey, every pixel 0 (rows streamed, so large sizes stay small)
  pngtool.py read PATH X Y [X Y ...]
      prints each pixel's red green blue alpha on a line (colour types 2 and 6, 8 bits, not interlaced)
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pattern_pixel(x, y):
    return bytes(((x * 60) % 256, (y * 100) % 256, 255 - (x * 60) % 256, 255 if (x + y) % 2 == 0 else 128))


def write(path, kind, width, height):
    colour_type = 0 if kind == "grey" else 6
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    compressor = zlib.compressobj(6)
    parts = []
    grey_row = b"\x00" + bytes(width) if kind == "grey" else b""
    for y in range(height):
        if kind == "grey":
            parts.append(compressor.compress(grey_row))
            continue
        elif kind == "blocks":
            row = b"".join(bytes((255, 0, 0, 255)) if x < width // 2 else bytes((0, 0, 255, 255)) for x in range(width))
        else:
            row = b"".join(pattern_pixel(x, y) for x in range(width))
        parts.append(compressor.compress(b"\x00" + row))
    parts.append(compressor.flush())
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", b"".join(parts)))
        f.write(chunk(b"IEND", b""))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read(path, points):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8 and colour_type in (2, 6) and interlace == 0, "unsupported PNG"
    bpp = 4 if colour_type == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    previous = bytearray(stride)
    rows = {}
    for y in range(height):
        filter_type = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if filter_type == 1:
                line[i] = (line[i] + a) & 255
            elif filter_type == 2:
                line[i] = (line[i] + b) & 255
            elif filter_type == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filter_type == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
        rows[y] = line
        previous = line
    for px, py in points:
        pixel = rows[py][px * bpp:(px + 1) * bpp]
        alpha = pixel[3] if bpp == 4 else 255
        print(pixel[0], pixel[1], pixel[2], alpha)


if __name__ == "__main__":
    args = sys.argv[2:]
    if sys.argv[1] == "write":
        for i in range(0, len(args), 4):
            write(args[i], args[i + 1], int(args[i + 2]), int(args[i + 3]))
    else:
        numbers = [int(a) for a in args[1:]]
        read(args[0], list(zip(numbers[0::2], numbers[1::2])))
