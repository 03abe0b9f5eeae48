"""The picking peer of the mesh-pick benchmark: one vtkOBBTree per triangle mesh of a file
(world coordinates), then for each ray of the file the nearest hit over all trees with
IntersectWithLine (the segment from the origin 100 units along the direction). Prints
"name: value unit" lines only."""
import struct
import sys
import time

import numpy as np

from vtk_peer_support import meshes_of_blocks


def main():
    import vtk

    data = open(sys.argv[1], "rb").read()
    count, ray_count = struct.unpack_from("<ii", data, 0)
    at = 8
    trees = []
    start = time.perf_counter()
    meshes, at = meshes_of_blocks(data, at, count, np.float64)
    for mesh, _ in meshes:
        tree = vtk.vtkOBBTree()
        tree.SetDataSet(mesh)
        tree.BuildLocator()
        trees.append((tree, mesh))
    build = time.perf_counter() - start
    rays = np.frombuffer(data, dtype="<f4", count=6 * ray_count, offset=at).reshape(ray_count, 6)
    hits_points = vtk.vtkPoints()
    hits_cells = vtk.vtkIdList()
    hits = 0
    start = time.perf_counter()
    for ray in rays:
        origin = [float(v) for v in ray[:3]]
        end = [float(ray[k]) + 100.0 * float(ray[3 + k]) for k in range(3)]
        best = None
        for tree, _ in trees:
            if tree.IntersectWithLine(origin, end, hits_points, hits_cells) != 0 and hits_points.GetNumberOfPoints() > 0:
                p = np.array(hits_points.GetPoint(0))
                d = float(np.linalg.norm(p - np.array(origin)))
                if best is None or d < best:
                    best = d
        hits += best is not None
    elapsed = time.perf_counter() - start
    print(f"vtk_build_s: {build:.3f} s")
    print(f"vtk_us_per_ray: {elapsed * 1e6 / max(1, ray_count):.3f} us")
    print(f"vtk_hits: {hits}")


if __name__ == "__main__":
    main()
