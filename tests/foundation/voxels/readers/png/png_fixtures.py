"""Writes the PNG files the reader tests open, into the folder given.

Each fixture NAME.png comes with NAME.raw: the voxels the reader must deliver, rows
top first, channels interleaved, 16-bit samples little-endian, rows not padded.
Files are written by pypng (python3-png), which keeps 16-bit colour. For the PngSuite
files of libsixel-examples, REAL_NAME.raw holds what pypng decodes of them.
"""
import os
import struct
import sys
import zlib

import numpy as np
import png

out = sys.argv[1]
rng = np.random.default_rng(7)


def path(name):
    return os.path.join(out, name)


def expect(name, voxels):
    a = np.asarray(voxels)
    a.astype(a.dtype.newbyteorder("<")).tofile(path(name + ".raw"))


def write(name, pixels, **kw):
    """pixels: (y, x, c) array."""
    h, w, c = pixels.shape
    greyscale = c in (1, 2)
    alpha = c in (2, 4)
    bitdepth = kw.pop("bitdepth", 16 if pixels.dtype == np.uint16 else 8)
    writer = png.Writer(w, h, greyscale=greyscale, alpha=alpha, bitdepth=bitdepth, **kw)
    with open(path(name + ".png"), "wb") as f:
        writer.write(f, pixels.reshape(h, w * c).tolist())


def fixture(name, pixels, expected=None, **kw):
    """NAME.png of pixels, NAME.raw of what the reader delivers (the pixels themselves unless
    given)."""
    write(name, pixels, **kw)
    expect(name, pixels if expected is None else expected)


def put(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


# Grey, grey with alpha and colour, 8 and 16 bits: (name, samples' range, (y, x, c)).
made = {}
for name, top, shape in [("gray8", 256, (20, 37, 1)), ("gray16", 65536, (13, 21, 1)),
                         ("grayalpha8", 256, (9, 11, 2)), ("rgb8", 256, (17, 23, 3)),
                         ("rgb16", 65536, (15, 19, 3)), ("rgba16", 65536, (7, 5, 4))]:
    made[name] = rng.integers(0, top, shape, dtype=np.uint8 if top == 256 else np.uint16)
    fixture(name, made[name])
g8, rgb8 = made["gray8"], made["rgb8"]
# Interlaced (Adam7).
fixture("rgb8_interlaced", rgb8, interlace=True)
# 4-bit grey, scaled to 8 bits.
g4 = rng.integers(0, 16, (6, 9, 1), dtype=np.uint8)
fixture("gray4", g4, g4 * 17, bitdepth=4)
# Palette, and palette with transparency entries (an alpha channel).
palette = [tuple(int(v) for v in rng.integers(0, 256, 3)) for _ in range(16)]
index = rng.integers(0, 16, (8, 10), dtype=np.uint8)
palette_alpha = [p + (int(a),) for p, a in zip(palette, rng.integers(0, 256, 16))]
for name, entries, depth in [("palette", palette, 4), ("palette_alpha", palette_alpha, 8)]:
    with open(path(name + ".png"), "wb") as f:
        png.Writer(10, 8, palette=entries, bitdepth=depth).write(f, index.tolist())
    expect(name, np.array(entries, dtype=np.uint8)[index])
# Grey with a transparent value: an alpha channel, 0 where the value is, 255 elsewhere.
g8t = g8.copy()
g8t[0, :5, 0] = 77
fixture("gray8_trns", g8t, np.concatenate([g8t, np.where(g8t == 77, 0, 255).astype(np.uint8)], 2),
        transparent=77)

# A stack of 16-bit planes; and series whose later files hold other pixel types.
planes = rng.integers(0, 65536, (3, 6, 5, 1), dtype=np.uint16)
for i in range(3):
    write("plane_%d" % i, planes[i])
expect("planes", planes)
fixture("mixed_gray8", rng.integers(0, 256, (6, 5, 1), dtype=np.uint8))
write("mixed_big", np.tile(planes[1], (2, 3, 1)))

# Damaged and hostile files.
whole = open(path("rgb8.png"), "rb").read()
put("empty.png", b"")
put("wrong_magic.png", b"II*\x00" + bytes(60))
put("truncated_header.png", whole[:20])
put("truncated_data.png", whole[: len(whole) // 2])
put("no_iend.png", whole[:-12])

def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def tiny_png(width, height, idat, colour_type=0, depth=8):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


# Huge claimed sizes over a few bytes of data; the largest a PNG may claim.
small = zlib.compress(b"\x00" * 9)
for name, (w, h) in {"huge": (1000000, 1000000), "huge_max": (0x7FFFFFFF, 0x7FFFFFFF),
                     "zero": (0, 8)}.items():
    put(name + ".png", tiny_png(w, h, small))
# A chunk length past the end of the file.
put("chunk_past_end.png", b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 10**9) + b"IHDR" + bytes(30))
# Sound structure, garbage in the compressed data: the read reports it.
put("bad_zlib.png", tiny_png(8, 8, rng.bytes(40)))
# A valid stream that decompresses to far more than the picture holds.
put("zlib_bomb.png", tiny_png(8, 8, zlib.compress(b"\x00" * 50000000, 9)))


# ---- PngSuite (libsixel-examples): what pypng decodes --------------------------------

SUITE = "/usr/share/doc/libsixel-examples/examples/images/pngsuite"
if os.path.isdir(SUITE):
    for name in ["basn0g01", "basn0g02", "basn0g04", "basn0g08", "basn0g16", "basn2c08",
                 "basn2c16", "basn3p01", "basn3p02", "basn3p04", "basn3p08", "basn4a08",
                 "basn4a16", "basn6a08", "basn6a16"]:
        w, h, rows, info = png.Reader(filename=os.path.join(SUITE, "basic", name + ".png")).asDirect()
        a = np.array([list(r) for r in rows])
        depth = info["bitdepth"]
        if depth < 8:  # grey below 8 bits: scaled to 8 as the reader does
            a = a * 255 // ((1 << depth) - 1)
        a = a.astype(np.uint16 if depth == 16 else np.uint8)
        expect("real_" + name, a)
