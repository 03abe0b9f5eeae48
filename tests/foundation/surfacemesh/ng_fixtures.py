"""Legacy Neuroglancer mesh fragments for the importer's tests, written with NumPy into the
folder given (little-endian uint32 vertex count, float32 x, y, z per vertex, uint32
indices three per triangle to the end):
- cube.ng: the corners of a cube of side 8 at (8, 16, 24) and its 12 triangles;
- one.ng: one vertex (8, 16, 24) and no triangle (16 bytes);
- wide.ng: 70000 vertices (x = their number) and two triangles that reach the last one;
- short.ng (a count of 10 with 2 vertices), outside.ng (an index 3 of 3 vertices),
  ragged.ng (indices that end inside a triangle), empty.ng (no bytes)."""
import os
import sys

import numpy as np


def fragment(path, vertices, triangles, extra=b""):
    with open(path, "wb") as out:
        out.write(np.array([len(vertices)], "<u4").tobytes())
        out.write(np.asarray(vertices, "<f4").tobytes())
        out.write(np.asarray(triangles, "<u4").tobytes())
        out.write(extra)


def main(folder):
    corners = np.array([[x, y, z] for z in (0, 8) for y in (0, 8) for x in (0, 8)], "<f4")
    corners += (8, 16, 24)
    faces = [[0, 2, 1], [1, 2, 3], [4, 5, 6], [5, 7, 6], [0, 1, 4], [1, 5, 4],
             [2, 6, 3], [3, 6, 7], [0, 4, 2], [2, 4, 6], [1, 3, 5], [3, 7, 5]]
    fragment(os.path.join(folder, "cube.ng"), corners, faces)
    fragment(os.path.join(folder, "one.ng"), [[8, 16, 24]], np.zeros((0, 3)))
    wide = np.zeros((70000, 3), "<f4")
    wide[:, 0] = np.arange(70000)
    fragment(os.path.join(folder, "wide.ng"), wide, [[0, 1, 69999], [69999, 69998, 0]])
    with open(os.path.join(folder, "short.ng"), "wb") as out:
        out.write(np.array([10], "<u4").tobytes() + np.zeros(6, "<f4").tobytes())
    fragment(os.path.join(folder, "outside.ng"), corners[:3], [[0, 1, 3]])
    fragment(os.path.join(folder, "ragged.ng"), corners[:3], [[0, 1, 2]], extra=b"\1\0\0\0\2")
    open(os.path.join(folder, "empty.ng"), "wb").close()


if __name__ == "__main__":
    main(sys.argv[1])
