#!/usr/bin/env python3
"""Compares two PNG pictures pixel by pixel: how many pixels differ, where (the bounding box), and
how many of them lie outside the rectangles given with --mask X,Y,W,H (parts known to differ).
Writes the differing pixels in red over a dimmed copy of the first picture with --out.
Plain Python (zlib only), so it runs on a fresh machine. Exit 0 when no unmasked pixel differs."""
import argparse
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat, width = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                raise SystemExit(f"{path}: only 8-bit RGB or RGBA, not interlaced")
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    rgb = [bytes(r[i] for i in range(len(r)) if channels == 3 or i % 4 != 3) for r in rows]
    return width, height, rgb


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--mask", action="append", default=[], help="X,Y,W,H in pixels of the first picture")
    ap.add_argument("--out", help="a picture of where they differ")
    a = ap.parse_args()
    w1, h1, p1 = read_png(a.before)
    w2, h2, p2 = read_png(a.after)
    if (w1, h1) != (w2, h2):
        print(f"sizes differ: {w1}x{h1} and {w2}x{h2}")
        return 1
    masks = [tuple(int(v) for v in m.split(",")) for m in a.mask]
    masked = lambda x, y: any(mx <= x < mx + mw and my <= y < my + mh for mx, my, mw, mh in masks)
    differ = outside = most = 0
    box = [w1, h1, -1, -1]
    obox = [w1, h1, -1, -1]
    out = []
    for y in range(h1):
        r1, r2 = p1[y], p2[y]
        line = bytearray(v // 3 for v in r1) if a.out else None
        if r1 != r2:
            for x in range(w1):
                if r1[3 * x:3 * x + 3] != r2[3 * x:3 * x + 3]:
                    differ += 1
                    box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
                    if not masked(x, y):
                        outside += 1
                        most = max(most, max(abs(r1[3 * x + k] - r2[3 * x + k]) for k in range(3)))
                        obox = [min(obox[0], x), min(obox[1], y), max(obox[2], x), max(obox[3], y)]
                    if line is not None:
                        line[3 * x:3 * x + 3] = b"\xff\x00\x00"
        if line is not None:
            out.append(line)
    if a.out:
        write_png(a.out, w1, h1, out)
    where = f", within x {box[0]}..{box[2]}, y {box[1]}..{box[3]}" if differ else ""
    owhere = f", within x {obox[0]}..{obox[2]}, y {obox[1]}..{obox[3]}, by at most {most} of 255" if outside else ""
    print(f"{differ} of {w1 * h1} pixels differ{where}; {outside} outside the masks{owhere}")
    return 0 if outside == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
