"""Writes the TIFF files the reader tests open, into the folder given.

Each fixture NAME.tif comes with NAME.raw: the voxels the reader must deliver,
frame by frame, plane by plane, rows top first, channels interleaved, little-endian,
rows not padded. The files are written by tifffile and by libtiff's own tools
(tiffcp for LZW, tiles and JPEG, which tifffile cannot write here), so the reader
is checked against other writers, not against itself.
"""
import os
import struct
import subprocess
import sys

import numpy as np
import tifffile

out = sys.argv[1]
rng = np.random.default_rng(20240611)


def path(name):
    return os.path.join(out, name)


def expect(name, voxels, dtype=None):
    """voxels: (frames, z, y, x, channels)."""
    a = np.asarray(voxels)
    if dtype is not None:
        a = a.astype(dtype)
    a.astype(a.dtype.newbyteorder("<")).tofile(path(name + ".raw"))


def tiffcp(args, src, dst):
    subprocess.run(["tiffcp"] + args + [path(src), path(dst)], check=True, timeout=60)


def stack(a):
    """(z, y, x[, c]) -> (1, z, y, x, c)"""
    if a.ndim == 3:
        a = a[..., None]
    return a[None]


# Multi-page 8-bit, odd width (rows padded in the raster), uncompressed.
g8 = rng.integers(0, 256, (5, 40, 37), dtype=np.uint8)
tifffile.imwrite(path("gray8.tif"), g8, photometric="minisblack")
expect("gray8", stack(g8))

# The same through libtiff's LZW with horizontal predictor.
tiffcp(["-c", "lzw:2"], "gray8.tif", "gray8_lzw.tif")
expect("gray8_lzw", stack(g8))

# Multi-page 16-bit, full range, deflate with predictor, and LZMA.
g16 = rng.integers(0, 65536, (4, 33, 50), dtype=np.uint16)
tifffile.imwrite(path("gray16_deflate.tif"), g16, photometric="minisblack",
                 compression="zlib", predictor=True)
expect("gray16_deflate", stack(g16))
tifffile.imwrite(path("gray16_lzma.tif"), g16, photometric="minisblack", compression="lzma")
expect("gray16_lzma", stack(g16))

# Tiled (16 x 16 tiles, the last ones cut by the image edge), deflate.
tiffcp(["-t", "-w", "16", "-l", "16", "-c", "zip"], "gray16_deflate.tif", "gray16_tiled.tif")
expect("gray16_tiled", stack(g16))

# Uncompressed 16-bit pages in strips of 7 rows, in 16 x 16 tiles and in strips of 5
# rows stored least significant bit first; uncompressed RGB in strips of 4.
g16s = rng.integers(0, 65536, (3, 33, 50), dtype=np.uint16)
tifffile.imwrite(path("gray16_strips.tif"), g16s, photometric="minisblack", rowsperstrip=7)
expect("gray16_strips", stack(g16s))
tiffcp(["-t", "-w", "16", "-l", "16", "-c", "none"], "gray16_strips.tif", "gray16_tiles_raw.tif")
expect("gray16_tiles_raw", stack(g16s))
tiffcp(["-f", "lsb2msb", "-c", "none", "-r", "5"], "gray16_strips.tif", "gray16_lsb.tif")
expect("gray16_lsb", stack(g16s))
rgb8s = rng.integers(0, 256, (2, 30, 21, 3), dtype=np.uint8)
tifffile.imwrite(path("rgb8_strips.tif"), rgb8s, photometric="rgb", rowsperstrip=4)
expect("rgb8_strips", stack(rgb8s))

# Uncompressed strips of 3 rows stored last strip first.
rev = rng.integers(0, 256, (10, 16), dtype=np.uint8)
rev_strips = [rev[i:i + 3].tobytes() for i in range(0, 10, 3)]
rev_data = b""
rev_offsets = [0] * len(rev_strips)
for k in reversed(range(len(rev_strips))):
    rev_offsets[k] = 8 + len(rev_data)
    rev_data += rev_strips[k]
rev_arrays = 8 + len(rev_data)
rev_data += struct.pack("<4I", *rev_offsets) + struct.pack("<4I", *map(len, rev_strips))
write_later = [("strips_reversed.tif", [
    (256, 4, 1, 16), (257, 4, 1, 10), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
    (273, 4, 4, rev_arrays), (277, 3, 1, 1), (278, 4, 1, 3), (279, 4, 4, rev_arrays + 16)],
    rev_data)]
expect("strips_reversed", stack(rev[None]))

# RGB pages, contiguous, deflate; and 16-bit RGB stored plane by plane.
rgb8 = rng.integers(0, 256, (2, 30, 21, 3), dtype=np.uint8)
tifffile.imwrite(path("rgb8.tif"), rgb8, photometric="rgb", compression="zlib")
expect("rgb8", stack(rgb8))
rgb16 = rng.integers(0, 65536, (3, 25, 20), dtype=np.uint16)
tifffile.imwrite(path("rgb16_planar.tif"), rgb16, photometric="rgb", planarconfig="separate")
expect("rgb16_planar", stack(np.moveaxis(rgb16, 0, -1)[None]))

# RGB tiled through libtiff (contiguous, LZW).
tiffcp(["-t", "-w", "16", "-l", "16", "-c", "lzw"], "rgb8.tif", "rgb8_tiled.tif")
expect("rgb8_tiled", stack(rgb8))

# Big-endian 16-bit RGBA (an extra sample).
rgba16 = rng.integers(0, 65536, (17, 9, 4), dtype=np.uint16)
tifffile.imwrite(path("rgba16_be.tif"), rgba16, photometric="rgb", byteorder=">",
                 extrasamples=["unassalpha"])
expect("rgba16_be", stack(rgba16[None]))

# Floats, signed and 32-bit integers.
f32 = rng.normal(0.0, 1000.0, (3, 20, 24)).astype(np.float32)
f32[0, 0, :4] = [np.nan, np.inf, -np.inf, -0.0]
tifffile.imwrite(path("float32.tif"), f32, photometric="minisblack")
expect("float32", stack(f32))
f64 = rng.normal(0.0, 1e5, (2, 11, 13))
tifffile.imwrite(path("float64.tif"), f64, photometric="minisblack")
expect("float64", stack(f64.astype(np.float32)))
f16 = rng.normal(0.0, 10.0, (2, 8, 6)).astype(np.float16)
tifffile.imwrite(path("float16.tif"), f16, photometric="minisblack")
expect("float16", stack(f16))
i16 = rng.integers(-32768, 32768, (2, 12, 10), dtype=np.int16)
i16[0, 0, :3] = [-32768, 0, 32767]
tifffile.imwrite(path("int16.tif"), i16, photometric="minisblack")
expect("int16", stack((i16.astype(np.int32) + 32768).astype(np.uint16)))
i8 = rng.integers(-128, 128, (1, 7, 9), dtype=np.int8)
tifffile.imwrite(path("int8.tif"), i8, photometric="minisblack")
expect("int8", stack((i8.astype(np.int16) + 128).astype(np.uint8)))
u32 = rng.integers(0, 2**32, (2, 9, 7), dtype=np.uint32)
tifffile.imwrite(path("uint32.tif"), u32, photometric="minisblack", compression="zlib")
expect("uint32", stack(u32))

# One bit per pixel (min-is-black), scaled to 0 and 255.
bits = rng.integers(0, 2, (2, 13, 19)).astype(bool)
tifffile.imwrite(path("bilevel.tif"), bits, photometric="minisblack")
expect("bilevel", stack(bits.astype(np.uint8) * 255))

# 8-bit palette: indices through a 16-bit colour map.
index = rng.integers(0, 256, (11, 14), dtype=np.uint8)
cmap = rng.integers(0, 65536, (3, 256), dtype=np.uint16)
tifffile.imwrite(path("palette8.tif"), index, photometric="palette", colormap=cmap)
expect("palette8", stack((cmap[:, index] >> 8).astype(np.uint8).transpose(1, 2, 0)[None]))

# Five samples per pixel: more channels than a raster holds.
five = rng.integers(0, 256, (2, 6, 8, 5), dtype=np.uint8)
tifffile.imwrite(path("five.tif"), five, photometric="minisblack", planarconfig="contig")
expect("five", stack(five))

# One deflate strip of 3600 rows of 64 pixels of 300 samples, larger than the reader
# decodes whole: it reads the rows one by one, the first four samples of each pixel.
# Samples 0 and 1 number the row; every row else repeats, so that the file stays small.
wide = np.broadcast_to(((np.arange(64)[:, None] + 7 * np.arange(300)[None, :]) % 251)
                       .astype(np.uint8), (3600, 64, 300)).copy()
wide[:, :, 0] = (np.arange(3600) % 256)[:, None]
wide[:, :, 1] = (np.arange(3600) // 256)[:, None]
tifffile.imwrite(path("wide_strip.tif"), wide, photometric="minisblack", planarconfig="contig",
                 rowsperstrip=3600, compression="zlib")
expect("wide_strip", stack(wide[None, ..., :4]))

# An ImageJ hyperstack: 2 frames x 3 slices x 2 channels of 12 x 10, calibrated.
hyper = rng.integers(0, 65536, (2, 3, 2, 10, 12), dtype=np.uint16)  # TZCYX
tifffile.imwrite(path("hyper.tif"), hyper, imagej=True, resolution=(1 / 0.25, 1 / 0.5),
                 metadata={"spacing": 2.0, "unit": "um", "axes": "TZCYX"})
expect("hyper", np.moveaxis(hyper, 2, -1))
# ImageJ time series without slices: pages are frames, not z-planes.
movie = rng.integers(0, 256, (4, 5, 6), dtype=np.uint8)  # TYX
tifffile.imwrite(path("movie.tif"), movie, imagej=True, metadata={"axes": "TYX"})
expect("movie", movie[:, None, :, :, None])

# Resolution in centimetres without ImageJ metadata: 1 x 0.5 micrometres.
tifffile.imwrite(path("centimetre.tif"), g8[:2], photometric="minisblack",
                 resolution=(10000.0, 20000.0), resolutionunit="CENTIMETER")

# OME-TIFF whose z step is in another unit than x and y: 0.25 x 0.25 x 2 micrometres.
tifffile.imwrite(path("ome_anisotropic.ome.tif"), g8[:3], photometric="minisblack",
                 metadata={"axes": "ZYX", "PhysicalSizeX": 0.25, "PhysicalSizeXUnit": "\u00b5m",
                           "PhysicalSizeY": 0.25, "PhysicalSizeYUnit": "\u00b5m",
                           "PhysicalSizeZ": 2000, "PhysicalSizeZUnit": "nm"})
# ImageJ stack with a z spacing but no unit: proportions 0.5 x 0.5 x 3, no unit.
tifffile.imwrite(path("imagej_spacing.tif"), g8[:3], imagej=True, resolution=(2.0, 2.0),
                 metadata={"spacing": 3.0, "axes": "ZYX"})

# JPEG inside TIFF (libtiff writes it as YCbCr); the expected voxels are libtiff's
# own RGBA rendering of the same file, as tiff2rgba writes it.
smooth = np.zeros((32, 48, 3), dtype=np.uint8)
yy, xx = np.mgrid[0:32, 0:48]
smooth[..., 0] = xx * 5
smooth[..., 1] = yy * 7
smooth[..., 2] = 128
tifffile.imwrite(path("smooth.tif"), smooth, photometric="rgb")
tiffcp(["-c", "jpeg"], "smooth.tif", "jpeg.tif")
subprocess.run(["tiff2rgba", path("jpeg.tif"), path("jpeg_rgba.tif")], check=True, timeout=60)
rendered = tifffile.imread(path("jpeg_rgba.tif"))[..., :3]
expect("jpeg", stack(rendered[None]))

# Series of single-page files, and of multi-page files (one stack per time frame).
planes = rng.integers(0, 65536, (4, 9, 11), dtype=np.uint16)
for i in range(4):
    tifffile.imwrite(path("series_%02d.tif" % i), planes[i], photometric="minisblack")
expect("series_planes", stack(planes))  # one frame of four planes
expect("series_frames", planes[:, None, :, :, None])  # four frames of one plane
stacks = rng.integers(0, 256, (3, 2, 7, 5), dtype=np.uint8)  # files x pages
for i in range(3):
    tifffile.imwrite(path("time_%d.tif" % i), stacks[i], photometric="minisblack")
expect("time", stacks[..., None])
# A series whose third file is larger and whose fourth is missing its data.
tifffile.imwrite(path("mixed_0.tif"), planes[0], photometric="minisblack")
tifffile.imwrite(path("mixed_1.tif"), planes[1], photometric="minisblack")
tifffile.imwrite(path("mixed_2.tif"), np.tile(planes[2], (2, 2)), photometric="minisblack")
with open(path("mixed_3.tif"), "wb") as f:
    f.write(open(path("mixed_0.tif"), "rb").read()[:120])
# The same with rows of a multiple of four bytes, which planes are read into uncleared.
wide = rng.integers(1, 65536, (2, 9, 12), dtype=np.uint16)
tifffile.imwrite(path("wide_0.tif"), wide[0], photometric="minisblack")
tifffile.imwrite(path("wide_1.tif"), wide[1][:5, :6], photometric="minisblack")
with open(path("wide_2.tif"), "wb") as f:
    f.write(open(path("wide_0.tif"), "rb").read()[:120])
expect("wide", stack(wide))

# A page with a reduced-resolution thumbnail after it: the thumbnail is no plane.
with tifffile.TiffWriter(path("thumbnail.tif")) as w:
    w.write(g8[0], photometric="minisblack")
    w.write(g8[0][::4, ::4], photometric="minisblack", subfiletype=1)
expect("thumbnail", stack(g8[:1]))


# ---- Damaged and hostile files ----------------------------------------------------

def classic_tiff(entries, data=b"", next_ifd=0, ifd_at=None):
    """A little-endian TIFF with one IFD of (tag, type, count, value) entries.
    Values that fit are stored inline; the image data follows the header."""
    header_size = 8
    data_at = header_size
    ifd_offset = ifd_at if ifd_at is not None else data_at + len(data)
    ifd = struct.pack("<H", len(entries))
    for tag, typ, count, value in sorted(entries):
        ifd += struct.pack("<HHI", tag, typ, count)
        if typ == 3 and count == 1:
            ifd += struct.pack("<HH", value, 0)
        else:
            ifd += struct.pack("<I", value)
    ifd += struct.pack("<I", next_ifd)
    blob = b"II*\x00" + struct.pack("<I", ifd_offset) + data
    if ifd_at is None:
        blob += ifd
    return blob, ifd_offset, ifd


SHORT, LONG = 3, 4


def gray_entries(width, height, strip_offset, strip_bytes, extra=()):
    return [(256, LONG, 1, width), (257, LONG, 1, height), (258, SHORT, 1, 8),
            (259, SHORT, 1, 1), (262, SHORT, 1, 1), (273, LONG, 1, strip_offset),
            (277, SHORT, 1, 1), (278, LONG, 1, height), (279, LONG, 1, strip_bytes)] + list(extra)


def write(name, blob):
    with open(path(name), "wb") as f:
        f.write(blob)


for name, entries, data in write_later:
    write(name, classic_tiff(entries, data)[0])
good = bytes(range(64))
write("tiny_ok.tif", classic_tiff(gray_entries(8, 8, 8, 64), good)[0])
write("empty.tif", b"")
write("wrong_magic.tif", b"\x89PNG\r\n\x1a\n" + bytes(100))
write("text.tif", b"This is not a TIFF file at all, only some text.\n" * 4)
whole = open(path("gray8.tif"), "rb").read()
write("truncated_header.tif", whole[:6])
write("truncated_data.tif", whole[: len(whole) // 2])
lzw = open(path("gray8_lzw.tif"), "rb").read()
write("truncated_lzw.tif", lzw[: len(lzw) - 200])
# Absurd sizes: a plane far beyond any memory, and the largest a TIFF can claim.
write("huge.tif", classic_tiff(gray_entries(1000000, 1000000, 8, 64), good)[0])
write("huge_max.tif", classic_tiff(gray_entries(0xFFFFFFFF, 0xFFFFFFFF, 8, 64), good)[0])
# The same claimed by a deflated strip, whose byte count libtiff cannot mend.
write("huge_deflate.tif",
      classic_tiff(gray_entries(1000000, 1000000, 8, 64), good)[0].replace(
          struct.pack("<HHIHH", 259, SHORT, 1, 1, 0), struct.pack("<HHIHH", 259, SHORT, 1, 8, 0)))
write("zero_width.tif", classic_tiff(gray_entries(0, 8, 8, 64), good)[0])
# Offsets past the end: the first directory, and the strip data.
write("ifd_past_end.tif", b"II*\x00" + struct.pack("<I", 10**9) + bytes(64))
write("strip_past_end.tif", classic_tiff(gray_entries(8, 8, 10**9, 64), good)[0])
write("strip_bytes_past_end.tif", classic_tiff(gray_entries(8, 8, 8, 10**9), good)[0])
# A directory chain that loops back to itself.
blob, ifd_offset, _ = classic_tiff(gray_entries(8, 8, 8, 64), good)
write("ifd_loop.tif", blob[:-4] + struct.pack("<I", ifd_offset))
# A second directory past the end of the file.
write("second_ifd_past_end.tif", blob[:-4] + struct.pack("<I", 10**8))
# Six pages, each directory followed by its data, cut short inside the fifth page's
# data and inside its directory: four pages remain readable.
chain = np.arange(6 * 16 * 16, dtype=np.uint16).reshape(6, 16, 16)
with tifffile.TiffWriter(path("chain_whole.tif")) as w:
    for page in chain:
        w.write(page, contiguous=False, photometric="minisblack")
with tifffile.TiffFile(path("chain_whole.tif")) as t:
    fifth_ifd, fifth_data = t.pages[4].offset, t.pages[4].dataoffsets[0]
with open(path("chain_whole.tif"), "rb") as f:
    whole = f.read()
write("chain_cut_in_data.tif", whole[:fifth_data + 100])
write("chain_cut_in_ifd.tif", whole[:fifth_ifd + 20])
# Written contiguously, the pages' data come first and the directories after them: a
# cut inside the offset of the fifth directory, which ends the fourth one, leaves four
# whole pages that libtiff would take for the whole file.
tifffile.imwrite(path("chain_contiguous.tif"), chain, photometric="minisblack")
with tifffile.TiffFile(path("chain_contiguous.tif")) as t:
    fourth_ifd = t.pages[3].offset
with open(path("chain_contiguous.tif"), "rb") as f:
    contiguous = f.read()
fourth_entries = struct.unpack("<H", contiguous[fourth_ifd:fourth_ifd + 2])[0]
write("chain_cut_in_next_offset.tif", contiguous[:fourth_ifd + 2 + 12 * fourth_entries + 2])
expect("chain_cut_in_data", stack(chain[:4]))
# Deflate data that is garbage, in an otherwise sound file: the read reports it.
garbage = classic_tiff(gray_entries(8, 8, 8, 64) + [], rng.bytes(64))[0]
garbage = bytearray(garbage)
# Compression (tag 259) from 1 to 8 (deflate): patch the entry's value in place.
ifd_start = struct.unpack("<I", garbage[4:8])[0]
for i in range(struct.unpack("<H", garbage[ifd_start:ifd_start + 2])[0]):
    e = ifd_start + 2 + 12 * i
    if struct.unpack("<H", garbage[e:e + 2])[0] == 259:
        garbage[e + 8:e + 10] = struct.pack("<H", 8)
write("bad_deflate.tif", bytes(garbage))
# An ImageJ description with absurd counts on a one-page file.
desc = b"ImageJ=1.53t\nimages=2147483647\nchannels=65535\nslices=65535\nframes=65535\n\x00"
entries = gray_entries(8, 8, 8, 64, [(270, 2, len(desc), 8 + 64)])
write("imagej_absurd.tif", classic_tiff(entries, good + desc)[0])
# 65535 samples per pixel of 8 bits claimed on an 8 x 8 page.
entries = [e if e[0] != 277 else (277, SHORT, 1, 65535) for e in gray_entries(8, 8, 8, 64)]
write("many_samples.tif", classic_tiff(entries, good)[0])


# A 4-bit palette page, 5 pixels wide (rows end in half a byte), with a colour map
# of 8-bit values in its 16-bit entries, as some writers store them.
index4 = rng.integers(0, 16, (3, 5), dtype=np.uint8)
packed = b"".join(bytes([(r[0] << 4) | r[1], (r[2] << 4) | r[3], r[4] << 4]) for r in index4)
cmap4 = rng.integers(0, 256, (3, 16), dtype=np.uint16)
cmap_bytes = cmap4.astype("<u2").tobytes()
entries = [(256, LONG, 1, 5), (257, LONG, 1, 3), (258, SHORT, 1, 4), (259, SHORT, 1, 1),
           (262, SHORT, 1, 3), (273, LONG, 1, 8), (277, SHORT, 1, 1), (278, LONG, 1, 3),
           (279, LONG, 1, len(packed)), (320, SHORT, 48, 8 + len(packed))]
write("palette4.tif", classic_tiff(entries, packed + cmap_bytes)[0])
expect("palette4", stack(cmap4[:, index4].astype(np.uint8).transpose(1, 2, 0)[None]))


# ---- Real files (golang x/image test data): what tifffile decodes of them ---------

GO = "/usr/share/gocode/src/golang.org/x/image/testdata"
if os.path.isdir(GO):
    def go(name):
        return os.path.join(GO, name)

    expect("real_video_rgb8", stack(tifffile.imread(go("video-001-uncompressed.tiff"))[None]))
    expect("real_video_gray16", stack(tifffile.imread(go("video-001-gray-16bit.tiff"))[None]))
    expect("real_video_rgb16", stack(tifffile.imread(go("video-001-16bit.tiff"))[None]))
    with tifffile.TiffFile(go("video-001-paletted.tiff")) as t:
        page = t.pages[0]
        rgb = (page.colormap[:, page.asarray()] >> 8).astype(np.uint8).transpose(1, 2, 0)
    expect("real_video_paletted", stack(rgb[None]))
    # Min-is-white bits: a set bit is black.
    ink = tifffile.imread(go("bw-uncompressed.tiff"))
    expect("real_bw", stack(np.where(ink, 0, 255).astype(np.uint8)[None]))
    # tifffile cannot decode LZW here: libtiff's tiffcp unpacks it for tifffile.
    subprocess.run(["tiffcp", "-c", "none", go("blue-purple-pink.lzwcompressed.tiff"),
                    path("real_lzw_plain.tif")], check=True, timeout=60)
    expect("real_lzw", stack(tifffile.imread(path("real_lzw_plain.tif"))[None]))
