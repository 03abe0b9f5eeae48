"""The drawing peer of the mesh benchmark: VTK renders the triangle meshes of a file (room
coordinates, one actor per mesh, lit and opaque) into an off-screen window of the given size
from the given eye, and times whole frames (render and finish). Debian's VTK renders through
GLX: without DISPLAY the script runs itself again under xvfb-run. Prints "name: value unit"
lines only."""
import argparse
import struct
import time

import numpy as np

from vtk_peer_support import (aim_camera, coloured_actor, meshes_of_blocks,
                              run_under_xvfb_without_display)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("meshes")
    parser.add_argument("--frames", type=int, default=10)
    parser.add_argument("--size", default="1280x720")
    parser.add_argument("--eye", default="0,0,3")
    args = parser.parse_args()
    run_under_xvfb_without_display("peer_vtk_meshes")

    import vtk

    width, height = (int(v) for v in args.size.split("x"))
    data = open(args.meshes, "rb").read()
    (count,) = struct.unpack_from("<i", data, 0)
    at = 4
    renderer = vtk.vtkRenderer()
    renderer.SetBackground(0.0, 0.0, 0.0)
    triangles_total = 0
    for poly, triangles in meshes_of_blocks(data, at, count, np.float32)[0]:
        normals = vtk.vtkPolyDataNormals()
        normals.SetInputData(poly)
        normals.SplittingOff()
        normals.Update()
        renderer.AddActor(coloured_actor(normals.GetOutputPort(), (0.8, 0.8, 0.8)))
        triangles_total += triangles
    aim_camera(renderer, [float(v) for v in args.eye.split(",")], (0.0, 0.0, 0.0),
               (0.0, 1.0, 0.0), 60.0)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetMultiSamples(0)
    window.SetSize(width, height)
    window.AddRenderer(renderer)
    start = time.perf_counter()
    window.Render()
    window.WaitForCompletion()
    first = (time.perf_counter() - start) * 1e3
    start = time.perf_counter()
    cpu = time.process_time()
    for _ in range(args.frames):
        renderer.Modified()
        window.Render()
        window.WaitForCompletion()
    elapsed = (time.perf_counter() - start) * 1e3 / args.frames
    cpu_ms = (time.process_time() - cpu) * 1e3 / args.frames
    print("vtk_triangles: %d count" % triangles_total)
    print("vtk_first_frame: %.2f ms" % first)
    print("vtk_ms_per_frame: %.2f ms" % elapsed)
    print("vtk_cpu_ms_per_frame: %.2f ms" % cpu_ms)


if __name__ == "__main__":
    main()
