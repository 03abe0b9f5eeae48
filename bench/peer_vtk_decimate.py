"""The simplification peer of the marching cubes benchmark: VTK's quadric decimation
(vtkQuadricDecimation, Garland and Heckbert's error with a priority queue) of the mesh the
benchmark wrote, to the same share of triangles removed. The file holds the vertex count
and the triangle count (two little-endian int64), the positions (three float32 each) and
the corners of the triangles (three int32 each). Only the decimation is timed, not reading
the file nor building the polygon data. Prints "name: value unit" lines only."""
import argparse
import sys
import time

from vtk_peer_support import mesh_of_corners, read_mesh_file


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mesh")
    parser.add_argument("--reduction", type=float, required=True,
                        help="share of the triangles to remove (0..1)")
    args = parser.parse_args()

    import vtk

    positions, corners = read_mesh_file(args.mesh, "peer_vtk_decimate")
    mesh = mesh_of_corners(positions, corners)

    decimation = vtk.vtkQuadricDecimation()
    decimation.SetInputData(mesh)
    decimation.SetTargetReduction(args.reduction)
    start = time.perf_counter()
    decimation.Update()
    seconds = time.perf_counter() - start
    left = decimation.GetOutput().GetNumberOfPolys()
    triangle_count = corners.size // 3
    removed = triangle_count - left
    print(f"vtk_decimation_input_triangles: {triangle_count} count")
    print(f"vtk_decimation_output_triangles: {left} count")
    print(f"vtk_decimation_s: {seconds:.3f} s")
    print(f"vtk_decimation_triangles_removed_per_s: {removed / seconds / 1e6:.3f} Mtriangles/s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
