"""Writes the JPEG files the reader tests open, into the folder given.

Files are written by libjpeg-turbo's cjpeg; NAME.raw beside each is what its djpeg
decodes of the same file (rows top first, channels interleaved, not padded), with
djpeg's defaults: the accurate integer transform and smooth upsampling, which the
reader uses too, so the voxels must match exactly. The libsixel-examples pictures
get REAL_NAME.raw the same way.
"""
import os
import struct
import subprocess
import sys

import numpy as np

out = sys.argv[1]
rng = np.random.default_rng(11)


def path(name):
    return os.path.join(out, name)


def write_pnm(name, pixels):
    h, w, c = pixels.shape
    with open(path(name), "wb") as f:
        f.write(b"P%d\n%d %d\n255\n" % (5 if c == 1 else 6, w, h))
        f.write(pixels.astype(np.uint8).tobytes())


def read_pnm(filename):
    data = open(filename, "rb").read()
    fields = []
    i = 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    i += 1
    return data[i:]


def cjpeg(src, dst, *options):
    subprocess.run(["cjpeg", *options, "-outfile", path(dst), path(src)], check=True,
                   timeout=60)


def djpeg_raw(jpeg, raw, *options):
    subprocess.run(["djpeg", *options, "-outfile", path("decoded.pnm"), jpeg], check=True,
                   timeout=60)
    with open(path(raw), "wb") as f:
        f.write(read_pnm(path("decoded.pnm")))


# Smooth pictures with some noise, as photographs are; odd sizes (MCU edges).
yy, xx = np.mgrid[0:45, 0:61]
colour = np.stack([xx * 4, yy * 5, (xx + yy) * 2], axis=-1) + rng.integers(0, 30, (45, 61, 3))
colour = np.clip(colour, 0, 255).astype(np.uint8)
write_pnm("colour.ppm", colour)
grey = colour[..., :1]
write_pnm("grey.pgm", grey)

for name, source, options in [
    ("colour", "colour.ppm", ["-quality", "90"]),
    ("colour_444", "colour.ppm", ["-quality", "95", "-sample", "1x1"]),
    ("colour_progressive", "colour.ppm", ["-quality", "85", "-progressive"]),
    ("colour_restart", "colour.ppm", ["-quality", "80", "-restart", "1"]),
    ("colour_arithmetic", "colour.ppm", ["-arithmetic"]),
    ("grey", "grey.pgm", ["-quality", "90"]),
    ("grey_progressive", "grey.pgm", ["-progressive"]),
]:
    cjpeg(source, name + ".jpg", *options)
    djpeg_raw(path(name + ".jpg"), name + ".raw")

# A colour file read into a grey stack: what djpeg -grayscale makes of it.
djpeg_raw(path("colour.jpg"), "colour_as_grey.raw", "-grayscale")

# A series of three planes.
for i in range(3):
    plane = np.clip(colour.astype(int) + 20 * i, 0, 255).astype(np.uint8)
    write_pnm("plane.ppm", plane)
    cjpeg("plane.ppm", "plane_%d.jpg" % i, "-quality", "92")
    djpeg_raw(path("plane_%d.jpg" % i), "plane_%d.raw" % i)
# A larger one for a series of the first plane's size.
write_pnm("big.ppm", np.tile(colour, (2, 2, 1)))
cjpeg("big.ppm", "big.jpg")
djpeg_raw(path("big.jpg"), "big.raw")

# Damaged and hostile files.
whole = open(path("colour.jpg"), "rb").read()


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)


write("empty.jpg", b"")
write("wrong_magic.jpg", b"\x89PNG\r\n\x1a\n" + bytes(64))
write("truncated_header.jpg", whole[:40])
write("truncated_data.jpg", whole[: len(whole) * 2 // 3])
write("no_scan.jpg", whole[:2] + b"\xff\xd9")
# A header segment whose length reaches past the end.
write("segment_past_end.jpg", b"\xff\xd8\xff\xe0" + struct.pack(">H", 60000) + bytes(20))
# Dimensions past what JPEG decoders take (65535 x 65535).
sof = whole.index(b"\xff\xc0")
huge = bytearray(whole)
huge[sof + 5:sof + 9] = struct.pack(">HH", 65535, 65535)
write("huge.jpg", bytes(huge))
zero = bytearray(whole)
zero[sof + 5:sof + 9] = struct.pack(">HH", 0, 0)
write("zero.jpg", bytes(zero))
# Garbage in the entropy-coded data of a sound structure: decoded around, warned.
sos = whole.index(b"\xff\xda")
garbled = bytearray(whole)
for i in range(sos + 20, len(whole) - 10, 7):
    garbled[i] = 0xFF if i % 2 else 0x00
write("garbled.jpg", bytes(garbled))
# Four-component (CMYK) files are refused: a fourth component added to the frame
# header (the first scan, of the other three, still reads).
length = struct.unpack(">H", whole[sof + 2:sof + 4])[0]
cmyk = bytearray(whole[:sof + 2 + length] + bytes([4, 0x11, 0]) + whole[sof + 2 + length:])
cmyk[sof + 2:sof + 4] = struct.pack(">H", length + 3)
cmyk[sof + 9] = 4
write("cmyk.jpg", bytes(cmyk))

# A progressive file whose last scan is repeated 1500 times: each repeat is a further
# pass over the picture that the decoder only warns about.
progressive = open(path("grey_progressive.jpg"), "rb").read()
last_scan = progressive.rindex(b"\xff\xda")
end = progressive.rindex(b"\xff\xd9")
write("many_scans.jpg", progressive[:end] + progressive[last_scan:end] * 1500 + b"\xff\xd9")

# ---- libsixel-examples pictures --------------------------------------------------------
IMAGES = "/usr/share/doc/libsixel-examples/examples/images"
if os.path.isdir(IMAGES):
    for name in ["snake", "snake-progressive", "snake-grayscale", "egret"]:
        djpeg_raw(os.path.join(IMAGES, name + ".jpg"), "real_" + name + ".raw")
