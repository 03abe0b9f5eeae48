"""Writes the HDF5 test files of HDF5ReaderTest into the folder given as argument.

Voxel values follow formulas that the test computes again, voxel by voxel.
"""
import os
import struct
import sys
import zlib

import h5py
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "..", "support"))
from imaris_layout import text_attr, write_info  # noqa: E402

out = sys.argv[1]


def path(name):
    return os.path.join(out, name)


def imaris_value(x, y, z, t, c, level):
    return (x * 7 + y * 131 + z * 1009 + t * 5003 + c * 20011 + level * 3) % 65536


def imaris_volume(size, t, c, level, padded):
    sx, sy, sz = size
    z, y, x = np.meshgrid(np.arange(padded[0]), np.arange(padded[1]), np.arange(padded[2]),
                          indexing="ij")
    data = imaris_value(x, y, z, t, c, level).astype(np.uint16)
    # What lies beyond the image size must never be read: make it stand out.
    data[sz:, :, :] = 0xFFFF
    data[:, sy:, :] = 0xFFFF
    data[:, :, sx:] = 0xFFFF
    return data


def write_imaris(name, levels, frames, channels, text_attrs=True):
    with h5py.File(path(name), "w") as f:
        text_attr(f, "ImarisDataSet", "ImarisDataSet")
        text_attr(f, "ImarisVersion", "5.5.0")
        ds = f.create_group("DataSet")
        for level, size in enumerate(levels):
            sx, sy, sz = size
            padded = (-(-sz // 8) * 8, -(-sy // 16) * 16, -(-sx // 16) * 16)
            for t in range(frames):
                for c in range(channels):
                    g = ds.create_group("ResolutionLevel %d/TimePoint %d/Channel %d" % (level, t, c))
                    if text_attrs:
                        text_attr(g, "ImageSizeX", str(sx))
                        text_attr(g, "ImageSizeY", str(sy))
                        text_attr(g, "ImageSizeZ", str(sz))
                    else:
                        g.attrs["ImageSizeX"] = np.int64(sx)
                        g.attrs["ImageSizeY"] = np.int32(sy)
                        g.attrs["ImageSizeZ"] = str(sz)  # a variable-length string
                    g.create_dataset("Data", data=imaris_volume(size, t, c, level, padded),
                                     chunks=(8, 16, 16), compression="gzip")
                    if level == 0 and t == 0:
                        text_attr(g, "HistogramMin", "%d" % (10 + c))
                        text_attr(g, "HistogramMax", "%d.5" % (1000 + c))
                        g.create_dataset("Histogram",
                                         data=np.arange(256, dtype=np.uint64) * (c + 1))
        write_info(f, levels[0], (-1.5, 10, 0), (0.25, 0.5, 2.0),
                   ["Dye %d" % c for c in range(channels)])

# Two levels, two frames, three channels, 16-bit; sizes that fill no chunk.
write_imaris("imaris.ims", [(37, 29, 11), (19, 15, 6)], 2, 3)
# One level, five channels, attributes as numbers and plain strings.
write_imaris("imaris_attrs.ims", [(20, 18, 5)], 1, 5, text_attrs=False)

# Plain files: the first dataset in name order of two to five dimensions.
with h5py.File(path("plain_float.h5"), "w") as f:
    f.create_dataset("a/notes", data=np.array([b"not", b"voxels"]))
    f.create_dataset("a/line", data=np.arange(10, dtype=np.float32))
    z, y, x = np.meshgrid(np.arange(6), np.arange(5), np.arange(4), indexing="ij")
    f.create_dataset("b/volume", data=(x * 0.5 + y * 10.25 - z * 100.0).astype(np.float32))
    f.create_dataset("c/other", data=np.zeros((3, 3, 3), np.uint8))

with h5py.File(path("plain_int16_5d.h5"), "w") as f:
    t, c, z, y, x = np.meshgrid(np.arange(2), np.arange(2), np.arange(5), np.arange(6),
                                np.arange(7), indexing="ij")
    v = (x * 3 + y * 50 + z * 700 - t * 16000 - c * 9000).astype(np.int16)
    f.create_dataset("data", data=v.astype(">i2"), chunks=(1, 1, 2, 3, 4), compression="gzip")

with h5py.File(path("plain_f16.h5"), "w") as f:
    z, y, x = np.meshgrid(np.arange(3), np.arange(4), np.arange(5), indexing="ij")
    f.create_dataset("half", data=(x * 0.5 - y * 2 + z * 0.25).astype(np.float16))

with h5py.File(path("plain_f64_2d.h5"), "w") as f:
    y, x = np.meshgrid(np.arange(3), np.arange(5), indexing="ij")
    f.create_dataset("plane", data=(x * 1.5 + y * 1000.0).astype(np.float64))

# MINC2's layout: steps on the dimension variables, the image's axes named by its
# "dimorder" (here y slowest), one of them flipped; steps in micrometres.
with h5py.File(path("minc2_steps.mnc"), "w") as f:
    for name, step in (("xspace", 0.5), ("yspace", -2.0), ("zspace", 1.25)):
        d = f.create_dataset("minc-2.0/dimensions/" + name, data=0)
        d.attrs["step"] = step
        d.attrs["units"] = np.bytes_("um")
    image = f.create_dataset("minc-2.0/image/0/image", data=np.zeros((6, 5, 4), np.uint8))
    image.attrs["dimorder"] = np.bytes_("yspace,zspace,xspace")

with h5py.File(path("plain_u32_4d.h5"), "w") as f:
    c, z, y, x = np.meshgrid(np.arange(6), np.arange(2), np.arange(3), np.arange(4), indexing="ij")
    f.create_dataset("channels", data=(c * 1000000000 + x + y * 10 + z * 100).astype(np.uint32))

# Chunks never written read as the fill value.
with h5py.File(path("missing_chunks.h5"), "w") as f:
    d = f.create_dataset("sparse", shape=(8, 8, 8), dtype=np.uint16, chunks=(4, 4, 4),
                         fillvalue=7)
    d[0:4, 0:4, 0:4] = 1000

# Tiny chunks over a long row, a few of them written (across chunk edges and in the
# last, partial chunk): a whole plane crosses thousands of chunks.
with h5py.File(path("few_tiny_chunks.h5"), "w") as f:
    d = f.create_dataset("sparse", shape=(4, 6, 20000), dtype=np.int16, chunks=(1, 2, 3),
                         fillvalue=-5)
    d[1, 1:4, 100:107] = np.arange(21, dtype=np.int16).reshape(3, 7)
    d[3, 5, 19998:20000] = [300, 301]

# Hostile or damaged files.
with h5py.File(path("absurd_shape.h5"), "w") as f:
    f.create_dataset("huge", shape=(2 ** 40, 2 ** 40, 2 ** 40), dtype=np.uint8, chunks=(1, 1, 1))

with h5py.File(path("no_volume.h5"), "w") as f:
    f.create_dataset("line", data=np.arange(10))
    f.create_dataset("compound", data=np.zeros((2, 2, 2), dtype=[("a", "i4"), ("b", "f4")]))
    f.create_dataset("wide", data=np.zeros((2, 2, 2), dtype=np.uint64))

with h5py.File(path("int64.h5"), "w") as f:
    f.create_dataset("counts", data=np.arange(24, dtype=np.int64).reshape(2, 3, 4))

with h5py.File(path("imaris_wrong_sizes.ims"), "w") as f:
    g = f.create_group("DataSet/ResolutionLevel 0/TimePoint 0/Channel 0")
    # Claims more than it holds.
    text_attr(g, "ImageSizeX", "99999999999")
    text_attr(g, "ImageSizeY", "4")
    text_attr(g, "ImageSizeZ", "3")
    g.create_dataset("Data", data=np.full((3, 4, 5), 9, dtype=np.uint8))
    # A second channel whose dataset is smaller than the first.
    g = f.create_group("DataSet/ResolutionLevel 0/TimePoint 0/Channel 1")
    g.create_dataset("Data", data=np.full((2, 2, 2), 5, dtype=np.uint8))
    # A second level whose sizes are garbage and which has no data at all.
    g = f.create_group("DataSet/ResolutionLevel 1/TimePoint 0/Channel 0")
    text_attr(g, "ImageSizeX", "many")

with h5py.File(path("imaris_no_channel.ims"), "w") as f:
    f.create_group("DataSet/ResolutionLevel 0/TimePoint 0")

with h5py.File(path("garbage_chunks.h5"), "w") as f:
    z, y, x = np.meshgrid(np.arange(8), np.arange(8), np.arange(8), indexing="ij")
    d = f.create_dataset("data", data=(x + y * 8 + z * 64).astype(np.uint16), chunks=(4, 8, 8),
                         compression="gzip")
    second = d.id.get_chunk_info(1)
with open(path("garbage_chunks.h5"), "r+b") as raw:
    raw.seek(second.byte_offset)
    raw.write(bytes((i * 37 + 11) % 256 for i in range(second.size)))

# Stored chunks whose filters give fewer or more bytes than the chunk's shape (4 x 4 x 4
# 16-bit voxels, 128 bytes), or that are stored unfiltered in fewer: the library would
# copy the shape's bytes out of what it read and inflated. Their neighbours are sound; so is every chunk of a file through shuffle, deflate
# and a checksum, whose last chunks are partly outside the extent.
for name, stored, compression in (
        ("chunk_inflates_short.h5", zlib.compress(b"\x01" * 40), "gzip"),
        ("chunk_inflates_long.h5", zlib.compress(b"\x01" * 130), "gzip"),
        ("chunk_stored_short.h5", b"\x01" * 40, None)):
    with h5py.File(path(name), "w") as f:
        z, y, x = np.meshgrid(np.arange(8), np.arange(4), np.arange(4), indexing="ij")
        d = f.create_dataset("data", data=(x + y * 4 + z * 16).astype(np.uint16),
                             chunks=(4, 4, 4), compression=compression)
        d.id.write_direct_chunk((4, 0, 0), stored)
with h5py.File(path("filters_checked.h5"), "w") as f:
    z, y, x = np.meshgrid(np.arange(5), np.arange(6), np.arange(7), indexing="ij")
    f.create_dataset("data", data=(x + y * 7 + z * 42).astype(np.uint16), chunks=(4, 4, 4),
                     compression="gzip", shuffle=True, fletcher32=True)
with h5py.File(path("filter_unchecked.h5"), "w") as f:
    f.create_dataset("data", data=np.ones((4, 4, 4), dtype=np.uint16), chunks=(4, 4, 4),
                     scaleoffset=0)

# A chunk index claiming 2 GiB for the second chunk of a file of a few kilobytes: the key
# of a version 1 B-tree is the stored size, the filter mask and the chunk's offsets.
with h5py.File(path("chunk_claims_gigabytes.h5"), "w") as f:
    d = f.create_dataset("data", data=np.ones((8, 8, 8), dtype=np.uint16), chunks=(4, 8, 8),
                         compression="gzip")
    second = d.id.get_chunk_info(1)
with open(path("chunk_claims_gigabytes.h5"), "r+b") as raw:
    whole = raw.read()
    key = struct.pack("<II4Q", second.size, 0, 4, 0, 0, 0)
    assert whole.count(key) == 1
    raw.seek(whole.index(key))
    raw.write(struct.pack("<I", 2 ** 31))

# A chunk index whose node lost its signature: it cannot be walked.
with h5py.File(path("chunk_index_unreadable.h5"), "w") as f:
    f.create_dataset("data", data=np.ones((8, 8, 8), dtype=np.uint16), chunks=(4, 8, 8))
with open(path("chunk_index_unreadable.h5"), "r+b") as raw:
    whole = raw.read()
    # A version 1 B-tree node: "TREE", then its type, 1 for chunks.
    assert whole.count(b"TREE\x01") == 1
    raw.seek(whole.index(b"TREE\x01"))
    raw.write(b"EERT")

# Chunks of 64 MiB and a byte over a dataset of 8 bytes: none is written, yet the library
# would allocate one whole to read a box.
with h5py.File(path("chunks_beyond_the_dataset.h5"), "w") as f:
    f.create_dataset("data", shape=(2, 2, 2), maxshape=(None, None, None), dtype=np.uint8,
                     chunks=(1, 8192, 8193))

# A fill value message (version 2: allocation time, fill time, defined, size) whose size is
# negative and not the -1 of "undefined": the library converts such a fill value through a
# type it never set.
with h5py.File(path("fill_value_damaged.h5"), "w") as f:
    f.create_dataset("data", data=np.ones((8, 8, 8), dtype=np.uint16), chunks=(4, 4, 4),
                     compression="gzip")
with open(path("fill_value_damaged.h5"), "r+b") as raw:
    whole = raw.read()
    fill = b"\x05\x00\x08\x00\x01\x00\x00\x00\x02\x03\x00\x01\x00\x00\x00\x00"
    assert whole.count(fill) == 1
    raw.seek(whole.index(fill) + 12)
    raw.write(struct.pack("<i", -256))

# A group linked back into itself whose object header (version 1: version, reserved,
# message count, reference count) counts one link only: the library would descend the
# cycle without end.
with h5py.File(path("group_cycle.h5"), "w") as f:
    inner = f.create_group("outer/inner")
    inner["back"] = f["outer"]
    outer = h5py.h5o.get_info(f["outer"].id).addr
with open(path("group_cycle.h5"), "r+b") as raw:
    raw.seek(outer)
    assert raw.read(8) == struct.pack("<BBHI", 1, 0, 1, 2)
    raw.seek(outer + 4)
    raw.write(struct.pack("<I", 1))

# A dataspace larger than its own largest extent, which no writer makes.
with h5py.File(path("beyond_largest_extent.h5"), "w") as f:
    f.create_dataset("data", shape=(3, 5, 7), maxshape=(3, 5, 9), dtype=np.uint8, chunks=True)
with open(path("beyond_largest_extent.h5"), "r+b") as raw:
    whole = raw.read()
    key = struct.pack("<6Q", 3, 5, 7, 3, 5, 9)
    assert whole.count(key) == 1
    raw.seek(whole.index(key) + 40)
    raw.write(struct.pack("<Q", 6))

with open(path("imaris.ims"), "rb") as src:
    whole = src.read()
with open(path("truncated.ims"), "wb") as dst:
    dst.write(whole[: len(whole) * 2 // 3])
with open(path("header_only.ims"), "wb") as dst:
    dst.write(whole[:8])
with open(path("not_hdf5.ims"), "wb") as dst:
    dst.write(b"This is a text file, not HDF5.\n" * 20)
open(path("empty.ims"), "wb").close()
