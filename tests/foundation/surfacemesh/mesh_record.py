"""The stored mesh record read and written without the engine, with Python's lz4 block
codec: every "<name>.record" of the folder is parsed by the layout, its blobs decompressed
and compared with "<name>.words" and "<name>.indices" (the words and indices the engine
held); then "python.record" is written from a small mesh of its own for the engine to read
back, with "python.words" and "python.indices" beside it."""
import glob
import os
import struct
import sys

import lz4.block
import numpy as np


def parse(data):
    at = 0

    def take(fmt):
        nonlocal at
        values = struct.unpack_from("<" + fmt, data, at)
        at += struct.calcsize("<" + fmt)
        return values

    (n,) = take("i")
    vertex_blob = data[at:at + n]
    at += n
    raw_vertex, floats_per_vertex, m = take("iii")
    index_blob = data[at:at + m]
    at += m
    raw_index, width = take("ii")
    box = take("6f")
    assert at == len(data), "bytes after the fields"
    return vertex_blob, raw_vertex, floats_per_vertex, index_blob, raw_index, width, box


def pack(vertex_blob, raw_vertex, floats_per_vertex, index_blob, raw_index, width, box):
    """The record of parse's fields, box as the six floats of its corners."""
    return (struct.pack("<i", len(vertex_blob)) + vertex_blob +
            struct.pack("<iii", raw_vertex, floats_per_vertex, len(index_blob)) + index_blob +
            struct.pack("<ii", raw_index, width) + struct.pack("<6f", *box))


def check(folder):
    records = sorted(glob.glob(os.path.join(folder, "*.record")))
    assert records, "no records"
    for path in records:
        base = path[:-len(".record")]
        if os.path.basename(base) == "python":
            continue
        with open(path, "rb") as f:
            vertex_blob, raw_vertex, fpv, index_blob, raw_index, width, box = parse(f.read())
        words = lz4.block.decompress(vertex_blob, uncompressed_size=raw_vertex)
        indices = lz4.block.decompress(index_blob, uncompressed_size=raw_index)
        with open(base + ".words", "rb") as f:
            assert words == f.read(), "vertex words differ in " + path
        expected = np.fromfile(base + ".indices", dtype=np.uint32)
        stored = np.frombuffer(indices, dtype=np.uint16 if width == 2 else np.uint32)
        assert np.array_equal(stored.astype(np.uint32), expected), "indices differ in " + path
        vertex_count = raw_vertex // fpv // 4
        assert width == (2 if vertex_count <= 0xFFFF else 4), "width %d for %d vertices" % (
            width, vertex_count)
        positions = np.frombuffer(words, dtype=np.float32).reshape(-1, fpv)[:, :3]
        if vertex_count:
            lo, hi = positions.min(axis=0), positions.max(axis=0)
            assert np.array_equal(np.float32(box[:3]), lo) and np.array_equal(
                np.float32(box[3:]), hi), "box differs in " + path
        print("checked", os.path.basename(path), vertex_count, "vertices, width", width)


def write(folder):
    # A tetrahedron with colour words: five words a vertex.
    positions = np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], dtype=np.float32)
    words = np.zeros((4, 5), dtype=np.uint32)
    words[:, :3] = positions.view(np.uint32)
    words[:, 3] = np.array([0x03000000, 0x037F0000, 0x03007F00, 0x0300007F], dtype=np.uint32)
    words[:, 4] = np.array([0x030000FF, 0x0300FF00, 0x03FF0000, 0x03FFFFFF], dtype=np.uint32)
    indices = np.array([0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3], dtype=np.uint16)
    raw_words = words.tobytes()
    raw_indices = indices.tobytes()
    vertex_blob = lz4.block.compress(raw_words, mode="high_compression", compression=9,
                                     store_size=False)
    index_blob = lz4.block.compress(raw_indices, mode="high_compression", compression=9,
                                    store_size=False)
    record = pack(vertex_blob, len(raw_words), 5, index_blob, len(raw_indices), 2,
                  (0, 0, 0, 1, 1, 1))
    with open(os.path.join(folder, "python.record"), "wb") as f:
        f.write(record)
    with open(os.path.join(folder, "python.words"), "wb") as f:
        f.write(raw_words)
    indices.astype(np.uint32).tofile(os.path.join(folder, "python.indices"))


if __name__ == "__main__":
    check(sys.argv[1])
    write(sys.argv[1])
