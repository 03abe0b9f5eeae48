"""The drawing peer of the mesh benchmark: VTK renders the triangle meshes of a file (room
coordinates, one actor per mesh, lit and opaque) into an off-screen window of the given size
from the given eye, and times whole frames (render and finish). Debian's VTK renders through
GLX: without DISPLAY the script runs itself again under xvfb-run. Prints "name: value unit"
lines only."""
import argparse
import os
import shutil
import struct
import sys
import time

import numpy as np


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("meshes")
    parser.add_argument("--frames", type=int, default=10)
    parser.add_argument("--size", default="1280x720")
    parser.add_argument("--eye", default="0,0,3")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        xvfb = shutil.which("xvfb-run")
        if not xvfb:
            sys.exit("peer_vtk_meshes: no DISPLAY and no xvfb-run")
        os.execv(xvfb, [xvfb, "-a", "-s", "-screen 0 1920x1080x24", sys.executable] + sys.argv)

    import vtk
    from vtk.util import numpy_support

    width, height = (int(v) for v in args.size.split("x"))
    data = open(args.meshes, "rb").read()
    (count,) = struct.unpack_from("<i", data, 0)
    at = 4
    renderer = vtk.vtkRenderer()
    renderer.SetBackground(0.0, 0.0, 0.0)
    triangles_total = 0
    for _ in range(count):
        nv, ni = struct.unpack_from("<ii", data, at)
        at += 8
        positions = np.frombuffer(data, dtype="<f4", count=3 * nv, offset=at).reshape(nv, 3)
        at += 12 * nv
        indices = np.frombuffer(data, dtype="<i4", count=ni, offset=at).reshape(-1, 3)
        at += 4 * ni
        points = vtk.vtkPoints()
        points.SetData(numpy_support.numpy_to_vtk(positions.copy(), deep=True))
        cells = np.hstack([np.full((len(indices), 1), 3, dtype=np.int64), indices]).ravel()
        polys = vtk.vtkCellArray()
        polys.SetCells(len(indices), numpy_support.numpy_to_vtkIdTypeArray(cells, deep=True))
        poly = vtk.vtkPolyData()
        poly.SetPoints(points)
        poly.SetPolys(polys)
        normals = vtk.vtkPolyDataNormals()
        normals.SetInputData(poly)
        normals.SplittingOff()
        normals.Update()
        mapper = vtk.vtkPolyDataMapper()
        mapper.SetInputConnection(normals.GetOutputPort())
        mapper.ScalarVisibilityOff()
        actor = vtk.vtkActor()
        actor.SetMapper(mapper)
        actor.GetProperty().SetColor(0.8, 0.8, 0.8)
        renderer.AddActor(actor)
        triangles_total += len(indices)
    camera = renderer.GetActiveCamera()
    camera.SetPosition(*(float(v) for v in args.eye.split(",")))
    camera.SetFocalPoint(0.0, 0.0, 0.0)
    camera.SetViewUp(0.0, 1.0, 0.0)
    camera.SetViewAngle(60.0)
    camera.SetClippingRange(0.05, 100.0)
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
