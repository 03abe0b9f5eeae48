"""The simplification peer of the marching cubes benchmark: VTK's quadric decimation
(vtkQuadricDecimation, Garland and Heckbert's error with a priority queue) of the mesh the
benchmark wrote, to the same share of triangles removed. The file holds the vertex count
and the triangle count (two little-endian int64), the positions (three float32 each) and
the corners of the triangles (three int32 each). Only the decimation is timed, not reading
the file nor building the polygon data. Prints "name: value unit" lines only."""
import argparse
import sys
import time

import numpy as np


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mesh")
    parser.add_argument("--reduction", type=float, required=True,
                        help="share of the triangles to remove (0..1)")
    args = parser.parse_args()

    import vtk
    from vtk.util import numpy_support

    with open(args.mesh, "rb") as stream:
        vertex_count, triangle_count = np.frombuffer(stream.read(16), dtype="<i8")
        positions = np.frombuffer(stream.read(int(vertex_count) * 12), dtype="<f4")
        corners = np.frombuffer(stream.read(int(triangle_count) * 12), dtype="<i4")
    if positions.size != vertex_count * 3 or corners.size != triangle_count * 3:
        sys.exit("peer_vtk_decimate: the mesh file is cut short")

    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(positions.reshape(-1, 3), deep=True))
    offsets = np.arange(0, 3 * int(triangle_count) + 1, 3, dtype=np.int64)
    cells = vtk.vtkCellArray()
    cells.SetData(numpy_support.numpy_to_vtkIdTypeArray(offsets, deep=True),
                  numpy_support.numpy_to_vtkIdTypeArray(corners.astype(np.int64), deep=True))
    mesh = vtk.vtkPolyData()
    mesh.SetPoints(points)
    mesh.SetPolys(cells)

    decimation = vtk.vtkQuadricDecimation()
    decimation.SetInputData(mesh)
    decimation.SetTargetReduction(args.reduction)
    start = time.perf_counter()
    decimation.Update()
    seconds = time.perf_counter() - start
    left = decimation.GetOutput().GetNumberOfPolys()
    removed = int(triangle_count) - left
    print(f"vtk_decimation_input_triangles: {int(triangle_count)} count")
    print(f"vtk_decimation_output_triangles: {left} count")
    print(f"vtk_decimation_s: {seconds:.3f} s")
    print(f"vtk_decimation_triangles_removed_per_s: {removed / seconds / 1e6:.3f} Mtriangles/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
