"""Writes the Zarr test stores of ZarrReaderTest into the folder given as argument.

Voxel values follow formulas that the test computes again, voxel by voxel.
"""
import json
import os
import shutil
import sys

import numpy as np
import zarr
from numcodecs import GZip, Zlib, Blosc

out = sys.argv[1]


def path(name):
    return os.path.join(out, name)


def grid(shape):
    return np.meshgrid(*[np.arange(n) for n in shape], indexing="ij")


def u16_volume(shape):
    z, y, x = grid(shape)
    return ((x * 7 + y * 131 + z * 1009) % 65536).astype(np.uint16)


def write(name, data, **kwargs):
    a = zarr.open_array(path(name), mode="w", shape=data.shape, dtype=kwargs.pop("dtype", data.dtype),
                        **kwargs)
    a[...] = data
    return a


# blosc with lz4 and byte shuffle (zarr's default), chunks that do not fill the edges.
write("blosc_lz4", u16_volume((11, 29, 37)), chunks=(4, 8, 16),
      compressor=Blosc(cname="lz4", clevel=5, shuffle=Blosc.SHUFFLE))

# blosc with zstd and bit shuffle, big-endian floats.
z, y, x = grid((5, 6, 7))
write("blosc_zstd_f4", (x * 0.5 - y * 3.25 + z * 100.0).astype(">f4"), chunks=(2, 4, 3),
      compressor=Blosc(cname="zstd", clevel=3, shuffle=Blosc.BITSHUFFLE))

# blosc with its zlib codec, no shuffle, signed 16-bit.
write("blosc_zlib_i2", (x * 300 - y * 2000 - z * 5000).astype(np.int16), chunks=(3, 3, 3),
      compressor=Blosc(cname="zlib", clevel=1, shuffle=Blosc.NOSHUFFLE))

# zlib, Fortran order, nested chunk keys.
write("zlib_f_order", ((x + y * 10 + z * 40) % 256).astype(np.uint8), chunks=(2, 5, 4),
      compressor=Zlib(level=6), order="F", dimension_separator="/")

# gzip, (c, z, y, x).
c, z4, y4, x4 = grid((3, 4, 5, 6))
write("gzip_czyx", (c * 1000000 + x4 + y4 * 10 + z4 * 100).astype(np.uint32), chunks=(2, 3, 2, 4),
      compressor=GZip(level=5))

# Uncompressed doubles, (t, c, z, y, x).
t, c, z5, y5, x5 = grid((2, 2, 3, 4, 5))
write("raw_tczyx_f8", (t * 1000.0 + c * 100.0 + z5 * 10.0 + y5 + x5 * 0.125).astype("<f8"),
      chunks=(1, 2, 2, 3, 3), compressor=None)

# Half floats and booleans.
z, y, x = grid((2, 3, 4))
write("half", (x * 0.5 - y * 2.0 + z * 0.25).astype("<f2"), chunks=(1, 2, 2), compressor=None)
write("bool", ((x + y + z) % 2 == 0), chunks=(2, 2, 2))

# Chunks never written read as the fill value.
a = zarr.open_array(path("fill"), mode="w", shape=(8, 8, 8), chunks=(4, 4, 4), dtype="<i2",
                    fill_value=-42, compressor=Blosc())
a[0:4, 0:4, 0:4] = 1000

# Named axes of an array (xarray convention): frames and planes, no z.
a = write("named_dims", (grid((3, 6, 5))[0] * 100 + grid((3, 6, 5))[1] * 10 +
                         grid((3, 6, 5))[2]).astype(np.uint16), chunks=(2, 4, 4))
a.attrs["_ARRAY_DIMENSIONS"] = ["t", "y", "x"]

# An OME-style multiscale group with two levels and channel labels.
root = zarr.open_group(path("ome.zarr"), mode="w")
for level, shape in enumerate([(2, 9, 20, 22), (2, 5, 10, 11)]):
    c, z, y, x = grid(shape)
    data = ((x * 3 + y * 50 + z * 700 + c * 20000 + level * 7) % 65536).astype(np.uint16)
    arr = root.create_dataset(str(level), shape=shape, chunks=(1, 4, 8, 8), dtype="<u2",
                              compressor=Blosc(cname="lz4", shuffle=Blosc.SHUFFLE),
                              dimension_separator="/")
    arr[...] = data
root.attrs["multiscales"] = [{
    "version": "0.4",
    "name": "example",
    "axes": [
        {"name": "c", "type": "channel"},
        {"name": "z", "type": "space", "unit": "micrometer"},
        {"name": "y", "type": "space", "unit": "micrometer"},
        {"name": "x", "type": "space", "unit": "micrometer"},
    ],
    "datasets": [
        {"path": "0", "coordinateTransformations": [{"type": "scale", "scale": [1, 2.0, 0.5, 0.25]}]},
        {"path": "1", "coordinateTransformations": [{"type": "scale", "scale": [1, 4.0, 1.0, 0.5]}]},
    ],
    "coordinateTransformations": [{"type": "scale", "scale": [1, 1, 2, 2]}],
}]
root.attrs["omero"] = {"channels": [{"label": "DAPI"}, {"label": "GFP"}]}

# Five channels named by xarray's dimension names: one more than a project holds.
c, z, y, x = grid((5, 2, 3, 4))
a = write("five_channels", (c * 1000 + z * 100 + y * 10 + x).astype(np.uint16), chunks=(2, 2, 3, 4))
a.attrs["_ARRAY_DIMENSIONS"] = ["c", "z", "y", "x"]

# ---- damaged and hostile stores ----------------------------------------------


def copy(src, dst):
    shutil.copytree(path(src), path(dst))


def zarray(name, **changes):
    p = os.path.join(path(name), ".zarray")
    with open(p) as f:
        meta = json.load(f)
    meta.update(changes)
    with open(p, "w") as f:
        json.dump(meta, f)


def raw_store(name, meta_text):
    os.makedirs(path(name), exist_ok=True)
    with open(os.path.join(path(name), ".zarray"), "w") as f:
        f.write(meta_text)


# Damaged chunks of an otherwise good array.
copy("blosc_lz4", "damaged_blosc")
with open(os.path.join(path("damaged_blosc"), "0.0.0"), "r+b") as f:
    whole = f.read()
    f.seek(0)
    f.truncate()
    f.write(whole[: len(whole) // 2])  # cut short
with open(os.path.join(path("damaged_blosc"), "1.0.0"), "r+b") as f:
    f.seek(16)
    f.write(bytes((i * 91 + 7) % 256 for i in range(200)))  # garbage after the header
with open(os.path.join(path("damaged_blosc"), "2.0.0"), "wb") as f:
    f.write(b"not blosc at all")
# A valid blosc buffer of another chunk size.
small = Blosc().encode(np.zeros(10, np.uint16))
with open(os.path.join(path("damaged_blosc"), "0.1.0"), "wb") as f:
    f.write(small)
# A chunk key that is a folder.
os.remove(os.path.join(path("damaged_blosc"), "0.2.0"))
os.makedirs(os.path.join(path("damaged_blosc"), "0.2.0"))

copy("zlib_f_order", "damaged_zlib")
with open(os.path.join(path("damaged_zlib"), "0", "0", "0"), "r+b") as f:
    f.seek(4)
    f.write(b"\xff" * 8)
with open(os.path.join(path("damaged_zlib"), "0", "0", "1"), "wb") as f:
    f.write(Zlib().encode(np.zeros(1000, np.uint8)))  # decodes to more than a chunk

copy("raw_tczyx_f8", "damaged_raw")
with open(os.path.join(path("damaged_raw"), "0.0.0.0.0"), "ab") as f:
    f.write(b"\0" * 3)

# Metadata a reader must refuse.
good = {"zarr_format": 2, "shape": [4, 4, 4], "chunks": [2, 2, 2], "dtype": "<u2",
        "compressor": None, "fill_value": 0, "order": "C", "filters": None}


def variant(name, **changes):
    meta = dict(good)
    meta.update(changes)
    raw_store(name, json.dumps(meta))


variant("bad_huge_shape", shape=[10 ** 12, 4, 4])
variant("bad_huge_chunks", chunks=[2147483647, 2147483647, 2147483647])
variant("bad_zero_chunks", chunks=[0, 2, 2])
variant("bad_negative_shape", shape=[4, -4, 4])
variant("bad_rank_mismatch", chunks=[2, 2])
variant("bad_int64", dtype="<i8")
variant("bad_structured", dtype=[["a", "<u2"], ["b", "<f4"]])
variant("bad_compressor", compressor={"id": "lzma"})
variant("bad_filters", filters=[{"id": "delta", "dtype": "<u2"}])
variant("bad_order", order="K")
variant("bad_separator", dimension_separator="-")
variant("bad_format", zarr_format=3)
variant("bad_rank_one", shape=[4], chunks=[2])
variant("bad_rank_six", shape=[1, 1, 1, 1, 4, 4], chunks=[1, 1, 1, 1, 2, 2])
variant("bad_empty", shape=[0, 4, 4])
variant("bad_fill", fill_value="lots")
raw_store("bad_json", '{"zarr_format": 2, "shape": [4, 4')
raw_store("bad_not_object", "[1, 2, 3]")
raw_store("bad_deep", "[" * 100000 + "]" * 100000)
os.makedirs(path("bad_no_metadata"))
# A multiscale whose dataset lies outside the store.
os.makedirs(path("bad_escape"))
with open(os.path.join(path("bad_escape"), ".zattrs"), "w") as f:
    json.dump({"multiscales": [{"datasets": [{"path": "../blosc_lz4"}]}]}, f)
# A multiscale whose second level is missing: it opens with one level.
copy("ome.zarr", "ome_missing_level")
shutil.rmtree(os.path.join(path("ome_missing_level"), "1"))
# .zattrs that is not an object.
os.makedirs(path("bad_attrs"))
with open(os.path.join(path("bad_attrs"), ".zattrs"), "w") as f:
    f.write('["multiscales"]')
