"""The mesh records of a saved store read without the engine: LevelDB through plyvel, each
"default::meshes::<name>" record parsed by its layout and its blobs decompressed by lz4's
block codec, compared with "<name>.words" and "<name>.indices" beside the store (what the
engine held before saving); the box, meta and colour records are checked against them.
Then a small mesh "python" is written into the store with its box and meta records for the
engine to load."""
import os
import struct
import sys

import lz4.block
import numpy as np
import plyvel

# The record layout is the surface mesh's own: its test's script reads and writes it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "surfacemesh"))
from mesh_record import pack, parse  # noqa: E402


def main(folder):
    db = plyvel.DB(os.path.join(folder, "store"), create_if_missing=False)
    names = [key[len(b"default::meshes::"):].decode()
             for key, _ in db.iterator(prefix=b"default::meshes::")]
    assert sorted(names) == ["big.obj", "torus.obj"], names
    for name in names:
        record = parse(db.get(b"default::meshes::" + name.encode()))
        vertex_blob, raw_vertex, fpv, index_blob, raw_index, width, box = record
        words = np.frombuffer(lz4.block.decompress(vertex_blob, uncompressed_size=raw_vertex),
                              dtype="<u4")
        expected = np.fromfile(os.path.join(folder, name + ".words"), dtype="<u4")
        assert fpv == 4 and np.array_equal(words, expected), name
        dtype = "<u2" if width == 2 else "<u4"
        indices = np.frombuffer(lz4.block.decompress(index_blob, uncompressed_size=raw_index),
                                dtype=dtype)
        expected_indices = np.fromfile(os.path.join(folder, name + ".indices"), dtype="<u4")
        assert np.array_equal(indices.astype(np.uint32), expected_indices), name
        assert width == (2 if len(expected) // 4 <= 0xFFFF else 4), name
        positions = words.view("<f4").reshape(-1, 4)[:, :3]
        assert np.allclose(box[:3], positions.min(axis=0)) and np.allclose(box[3:], positions.max(axis=0))
        stored_box = struct.unpack("<6f", db.get(b"default::meshBoundingBoxes::" + name.encode()))
        assert np.allclose(stored_box, box), name
        vertices, triangles = struct.unpack("<ii", db.get(b"default::meshMeta::" + name.encode()))
        assert vertices == len(positions) and triangles == len(expected_indices) // 3, name
        colour = struct.unpack("<3f", db.get(b"default::meshColors::" + name.encode()))
        assert colour == (9.0, 8.0, 7.0), colour

    # A square of four vertices, written by Python for the engine.
    positions = np.array([[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], dtype="<f4")
    words = np.zeros((4, 4), dtype="<u4")
    words[:, :3] = positions.view("<u4")
    words[:, 3] = 127 << 16
    indices = np.array([0, 1, 2, 0, 2, 3], dtype="<u2")
    vertex_blob = lz4.block.compress(words.tobytes(), mode="high_compression", compression=9,
                                     store_size=False)
    index_blob = lz4.block.compress(indices.tobytes(), mode="high_compression", compression=9,
                                    store_size=False)
    box = (0, 0, 0, 1, 1, 0)
    db.put(b"default::meshes::python", pack(vertex_blob, 64, 4, index_blob, 12, 2, box))
    db.put(b"default::meshBoundingBoxes::python", struct.pack("<6f", *box))
    db.put(b"default::meshMeta::python", struct.pack("<ii", 4, 2))
    db.close()


if __name__ == "__main__":
    main(sys.argv[1])
