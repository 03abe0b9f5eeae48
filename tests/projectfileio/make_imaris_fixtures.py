"""Writes the Imaris files of ImarisProjectTest into the folder given as argument.

Voxel values follow formulas that the test computes again, voxel by voxel. Each level has
values of its own (the level is part of the formula), so a block shows which level it
came from; what a dataset holds beyond its level's image size is the largest value, so
that a read reaching past the image shows.
"""
import os
import sys

import h5py
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from imaris_layout import channel_group, text_attr, write_info  # noqa: E402

out = sys.argv[1]


def path(name):
    return os.path.join(out, name)


def value(x, y, z, t, c, level, dtype):
    if dtype == np.uint8:
        return (x * 7 + y * 13 + z * 29 + t * 51 + c * 101 + level * 17) % 251
    return (x * 7 + y * 131 + z * 1009 + t * 5003 + c * 20011 + level * 3) % 65521


def volume(size, t, c, level, dtype, chunks):
    sx, sy, sz = size
    # Datasets are whole chunks, as Imaris writes them.
    padded = tuple(-(-n // k) * k for n, k in zip((sz, sy, sx), chunks))
    z, y, x = np.meshgrid(np.arange(padded[0]), np.arange(padded[1]), np.arange(padded[2]),
                          indexing="ij")
    data = value(x, y, z, t, c, level, dtype).astype(dtype)
    top = np.iinfo(dtype).max
    data[sz:, :, :] = top
    data[:, sy:, :] = top
    data[:, :, sx:] = top
    return data


def write_imaris(name, levels, frames, channels, dtype, chunks=(8, 8, 8), skip=(), types=None):
    """levels: (x, y, z) image size per level; skip: (level, frame, channel) without Data;
    types: {(level, frame, channel): dtype} overriding the voxel type."""
    with h5py.File(path(name), "w") as f:
        text_attr(f, "ImarisDataSet", "ImarisDataSet")
        text_attr(f, "ImarisVersion", "5.5.0")
        for level, size in enumerate(levels):
            for t in range(frames):
                for c in range(channels):
                    g = channel_group(f, level, t, c, size)
                    if (level, t, c) in skip:
                        continue
                    kind = (types or {}).get((level, t, c), dtype)
                    g.create_dataset("Data", data=volume(size, t, c, level, kind, chunks),
                                     chunks=chunks, compression="gzip")
        write_info(f, levels[0], (-1.5, 10, 0), (0.25, 0.5, 2.0),
                   ["Dye %d" % c for c in range(channels)])

# Every level the tree needs, halved rounding up (16-bit) and down (8-bit).
write_imaris("pyramid_u16.ims", [(45, 38, 21), (23, 19, 11), (12, 10, 6)], 2, 2, np.uint16)
write_imaris("pyramid_u8.ims", [(40, 33, 17), (20, 16, 8), (10, 8, 4)], 2, 2, np.uint8,
             chunks=(4, 8, 16))
# Levels that halve x and y before z, and one that halves nothing by a power of two.
write_imaris("aniso_u16.ims", [(40, 36, 16), (20, 18, 16), (10, 9, 8), (13, 12, 16)], 2, 1,
             np.uint16)

# Damaged or unusable files.
write_imaris("missing_dataset.ims", [(20, 18, 9), (10, 9, 5)], 2, 2, np.uint16, skip={(1, 1, 1)})
write_imaris("wrong_type.ims", [(20, 18, 9)], 2, 2, np.uint16, types={(0, 1, 1): np.uint8})
with open(path("pyramid_u16.ims"), "rb") as src:
    whole = src.read()
with open(path("truncated.ims"), "wb") as dst:
    dst.write(whole[: len(whole) * 3 // 5])
with open(path("not_hdf5.ims"), "wb") as dst:
    dst.write(b"This is a text file, not HDF5.\n" * 20)
with h5py.File(path("plain.ims"), "w") as f:
    f.create_dataset("volume", data=np.zeros((4, 5, 6), np.uint8))
with h5py.File(path("short_dataset.ims"), "w") as f:
    for t, shape in enumerate([(9, 18, 20), (4, 9, 10)]):
        g = channel_group(f, 0, t, 0, (20, 18, 9))
        g.create_dataset("Data", data=np.ones(shape, np.uint16))
with h5py.File(path("absurd_extent.ims"), "w") as f:
    # A billion voxels a side, none of them stored.
    g = f.create_group("DataSet/ResolutionLevel 0/TimePoint 0/Channel 0")
    g.create_dataset("Data", shape=(10 ** 9, 10 ** 9, 10 ** 9), dtype=np.uint8, chunks=(64, 64, 64))
with h5py.File(path("too_wide.ims"), "w") as f:
    g = f.create_group("DataSet/ResolutionLevel 0/TimePoint 0/Channel 0")
    g.create_dataset("Data", shape=(1, 1, 3 * 10 ** 9), dtype=np.uint8, chunks=(1, 1, 4096))
with h5py.File(path("no_timepoint.ims"), "w") as f:
    f.create_group("DataSet/ResolutionLevel 0")
# A chunk of frame 1 whose compressed bytes are garbage: the file opens, that block does not
# read.
write_imaris("damaged_chunk.ims", [(16, 16, 8)], 2, 1, np.uint16)
with h5py.File(path("damaged_chunk.ims"), "r") as f:
    chunk = f["DataSet/ResolutionLevel 0/TimePoint 1/Channel 0/Data"].id.get_chunk_info(3)
with open(path("damaged_chunk.ims"), "r+b") as raw:
    raw.seek(chunk.byte_offset)
    raw.write(bytes((i * 37 + 11) % 256 for i in range(chunk.size)))
