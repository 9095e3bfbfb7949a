#!/usr/bin/env python3
"""How much of a picture shows each of some colours.

    png_colour_share.py FILE.png RRGGBB [RRGGBB...]

Prints one line per colour: the percentage (a whole number, rounded down) of
the picture's pixels whose channels each lie within 6 of that colour's. Reads
the 8-bit RGB PNG files, not interlaced, that the project's picture tools
write, with the standard library alone (zlib). Exit code 2 for a file it
cannot read.
"""
import itertools
import struct
import sys
import zlib

NEAR = 6


def png_rows(path):
    """The picture's width and its rows of pixel bytes, top first."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, header, packed = 8, None, []
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            packed.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 2 or interlace != 0:
        raise ValueError("not an 8-bit RGB picture without interlace")
    bpp = 3
    stride = width * bpp
    raw = zlib.decompress(b"".join(packed))
    if len(raw) < height * (stride + 1):
        raise ValueError("the picture's data is cut short")
    low7 = int.from_bytes(b"\x7f" * stride, "little")
    high1 = int.from_bytes(b"\x80" * stride, "little")
    up = bytes(stride)
    rows = []
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], raw[start + 1:start + 1 + stride]
        if kind == 0:
            row = line
        elif kind == 2:
            # Bytewise sums modulo 256 of the whole row at once: the low seven
            # bits of each byte added, the top bits joined by exclusive or.
            a, b = int.from_bytes(line, "little"), int.from_bytes(up, "little")
            row = (((a & low7) + (b & low7)) ^ ((a ^ b) & high1)).to_bytes(stride, "little")
        elif kind == 1:
            out = bytearray(stride)
            for c in range(bpp):
                out[c::bpp] = bytes(v & 255 for v in itertools.accumulate(line[c::bpp]))
            row = bytes(out)
        elif kind in (3, 4):
            out = bytearray(stride)
            for i in range(stride):
                a = out[i - bpp] if i >= bpp else 0
                b = up[i]
                if kind == 3:
                    out[i] = (line[i] + ((a + b) >> 1)) & 255
                else:
                    c = up[i - bpp] if i >= bpp else 0
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                    out[i] = (line[i] + pred) & 255
            row = bytes(out)
        else:
            raise ValueError("unknown row filter %d" % kind)
        rows.append(row)
        up = row
    return width, bpp, rows


def shares(path, colours):
    """The percentage of the picture's pixels near each colour (bytes RGB),
    rounded down."""
    found, total = near_counts(path, colours)
    return [near * 100 // total if total else 0 for near in found]


def near_counts(path, colours):
    """How many of the picture's pixels lie near each colour (bytes RGB),
    and how many pixels it has."""
    width, bpp, rows = png_rows(path)
    found = []
    for colour in colours:
        # Per channel, a table that turns each byte value into 1 when it lies
        # near the colour's, else 0; a pixel is near when all three are.
        tables = [bytes(int(abs(v - colour[k]) <= NEAR) for v in range(256)) for k in range(3)]
        near = 0
        for row in rows:
            bits = -1
            for k in range(3):
                bits &= int.from_bytes(row[k::bpp].translate(tables[k]), "little")
            near += bin(bits).count("1")
        found.append(near)
    return found, width * len(rows)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    try:
        colours = [bytes.fromhex(c) for c in argv[2:]]
    except ValueError:
        colours = []
    if any(len(c) != 3 for c in colours) or len(colours) != len(argv) - 2:
        print("png_colour_share.py: a colour is six hexadecimal digits, RRGGBB", file=sys.stderr)
        return 2
    try:
        found = shares(argv[1], colours)
    except (OSError, ValueError, zlib.error) as e:
        print("png_colour_share.py: %s: %s" % (argv[1], e), file=sys.stderr)
        return 2
    for share in found:
        print(share)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
