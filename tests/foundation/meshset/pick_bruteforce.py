"""Brute-force ray picking for the mesh-set test: every triangle of every mesh, carried
into room coordinates by the mesh's model matrix, is intersected with every ray
(Moller-Trumbore in NumPy); the nearest hit whose stored point lies on the kept side of the
cut plane wins. A hit behind the plane does not let a farther hit of the same mesh answer.
Reads "scene.bin" of the folder and writes "hits.txt": mesh index (-1: none) and distance
per ray."""
import os
import struct
import sys

import numpy as np


def main(folder):
    data = open(os.path.join(folder, "scene.bin"), "rb").read()
    at = 0

    def take(fmt, count=1):
        nonlocal at
        values = struct.unpack_from("<" + fmt * count, data, at)
        at += struct.calcsize("<" + fmt) * count
        return values

    meshes = []
    (count,) = take("i")
    for _ in range(count):
        model = np.array(take("f", 16), dtype=np.float64).reshape(4, 4).T
        (nv,) = take("i")
        positions = np.array(take("f", 3 * nv), dtype=np.float64).reshape(nv, 3)
        (ni,) = take("i")
        indices = np.array(take("i", ni), dtype=np.int64).reshape(-1, 3)
        cut_space = np.array(take("f", 16), dtype=np.float64).reshape(4, 4).T
        meshes.append((model, positions, indices, cut_space))
    (cut,) = take("i")
    point = np.array(take("f", 3))
    direction = np.array(take("f", 3))
    (nr,) = take("i")
    rays = np.array(take("f", 6 * nr), dtype=np.float64).reshape(nr, 6)

    lines = []
    for origin, d in zip(rays[:, :3], rays[:, 3:]):
        best, best_mesh = np.inf, -1
        for index, (model, positions, indices, cut_space) in enumerate(meshes):
            room = positions @ model[:3, :3].T + model[:3, 3]
            a, b, c = room[indices[:, 0]], room[indices[:, 1]], room[indices[:, 2]]
            e1, e2 = b - a, c - a
            p = np.cross(d, e2)
            det = np.einsum("ij,ij->i", e1, p)
            ok = np.abs(det) > 1e-12
            inv = np.where(ok, 1.0 / np.where(ok, det, 1.0), 0.0)
            s = origin - a
            u = np.einsum("ij,ij->i", s, p) * inv
            q = np.cross(s, e1)
            v = (q @ d) * inv
            t = np.einsum("ij,ij->i", e2, q) * inv
            hit = ok & (u >= 0) & (v >= 0) & (u + v <= 1) & (t >= 0)
            if not hit.any():
                continue
            t_mesh = t[hit].min()
            if cut:
                inverse = np.linalg.inv(model)
                stored = inverse[:3, :3] @ (origin + t_mesh * d) + inverse[:3, 3]
                planar = cut_space[:3, :3] @ stored + cut_space[:3, 3]
                if np.dot(planar - point, direction) < 0:
                    continue
            if t_mesh < best:
                best, best_mesh = t_mesh, index
        lines.append("%d %.6f" % (best_mesh, best if best_mesh >= 0 else 0.0))
    with open(os.path.join(folder, "hits.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
