"""The peer of the mesh edit benchmark: VTK's vtkClipPolyData of the mesh the benchmark wrote
by the same plane (both sides, GenerateClippedOutputOn) and vtkAppendPolyData of the mesh
with a copy of itself. The file holds the vertex count and the triangle count (two
little-endian int64), the positions (three float32 each) and the corners of the triangles
(three int32 each). Only the clip and the append are timed (the best of --repeats), not
reading the file nor building the polygon data. Prints "name: value unit" lines only."""
import argparse
import time

from vtk_peer_support import mesh_of_corners, read_mesh_file


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mesh")
    parser.add_argument("--point", type=float, nargs=3, required=True)
    parser.add_argument("--normal", type=float, nargs=3, required=True)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()

    import vtk

    positions, corners = read_mesh_file(args.mesh, "peer_vtk_clip")
    mesh = mesh_of_corners(positions, corners)

    plane = vtk.vtkPlane()
    plane.SetOrigin(*args.point)
    plane.SetNormal(*args.normal)
    best_clip = best_append = float("inf")
    for _ in range(max(1, args.repeats)):
        clip = vtk.vtkClipPolyData()
        clip.SetInputData(mesh)
        clip.SetClipFunction(plane)
        clip.GenerateClippedOutputOn()
        start = time.perf_counter()
        clip.Update()
        best_clip = min(best_clip, time.perf_counter() - start)

        append = vtk.vtkAppendPolyData()
        append.AddInputData(mesh)
        append.AddInputData(mesh)
        start = time.perf_counter()
        append.Update()
        best_append = min(best_append, time.perf_counter() - start)
    print("clip_ms: %.3f ms" % (best_clip * 1000.0))
    print("append_ms: %.3f ms" % (best_append * 1000.0))
    print("clip_triangles: %d" % (clip.GetOutput().GetNumberOfCells()
                                  + clip.GetClippedOutput().GetNumberOfCells()))


if __name__ == "__main__":
    main()
