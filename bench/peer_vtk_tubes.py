#!/usr/bin/python3
"""Peer of the geometry benchmark: VTK draws the same skeleton tubes, the polylines of a
file the benchmark writes, through vtkTubeFilter (radius per point, the same number of
sides, no caps) into an off-screen window on the same software GL.

    peer_vtk_tubes.py --tubes FILE [--size 1280x720] [--frames 20] [--sides 12]
                      [--eye x,y,z --target x,y,z --up x,y,z --fov degrees]

FILE: int32 polyline count P, int32 points per polyline K, then P * K points of
float32 x, y, z, radius (little-endian). Each frame is Render() followed by
WaitForCompletion(); the first frame (the filter, the upload, the programs) is timed
apart. Debian's VTK renders through GLX: without DISPLAY the script runs itself again
under xvfb-run. Prints "name: value unit" lines only."""
import argparse
import sys
import time

import numpy

from vtk_peer_support import aim_camera, coloured_actor, run_under_xvfb_without_display


def triple(text):
    return [float(v) for v in text.split(",")]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tubes", required=True)
    parser.add_argument("--size", default="1280x720")
    parser.add_argument("--frames", type=int, default=20)
    parser.add_argument("--sides", type=int, default=12)
    parser.add_argument("--eye", type=triple, default=[0.0, -2.2, 0.0])
    parser.add_argument("--target", type=triple, default=[0.0, 0.0, 0.0])
    parser.add_argument("--up", type=triple, default=[0.0, 0.0, 1.0])
    parser.add_argument("--fov", type=float, default=60.0)
    args = parser.parse_args()

    run_under_xvfb_without_display("peer_vtk_tubes")

    import vtk
    from vtk.util import numpy_support

    with open(args.tubes, "rb") as f:
        count, per = numpy.frombuffer(f.read(8), "<i4")
        points = numpy.frombuffer(f.read(), "<f4").reshape(count * per, 4)

    vtk_points = vtk.vtkPoints()
    vtk_points.SetData(numpy_support.numpy_to_vtk(numpy.ascontiguousarray(points[:, :3]), deep=True))
    lines = vtk.vtkCellArray()
    connectivity = numpy.arange(count * per, dtype=numpy.int64)
    offsets = numpy.arange(0, count * per + 1, per, dtype=numpy.int64)
    lines.SetData(numpy_support.numpy_to_vtkIdTypeArray(offsets, deep=True),
                  numpy_support.numpy_to_vtkIdTypeArray(connectivity, deep=True))
    radius = numpy_support.numpy_to_vtk(numpy.ascontiguousarray(points[:, 3]), deep=True)
    radius.SetName("radius")
    polydata = vtk.vtkPolyData()
    polydata.SetPoints(vtk_points)
    polydata.SetLines(lines)
    polydata.GetPointData().SetScalars(radius)

    tubes = vtk.vtkTubeFilter()
    tubes.SetInputData(polydata)
    tubes.SetNumberOfSides(args.sides)
    tubes.SetVaryRadiusToVaryRadiusByAbsoluteScalar()
    tubes.CappingOff()
    actor = coloured_actor(tubes.GetOutputPort(), (0.9, 0.55, 0.25))

    renderer = vtk.vtkRenderer()
    renderer.AddActor(actor)
    aim_camera(renderer, args.eye, args.target, args.up, args.fov)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    width, height = (int(v) for v in args.size.lower().split("x"))
    window.SetSize(width, height)
    window.AddRenderer(renderer)

    def frame():
        window.Render()
        window.WaitForCompletion()

    start = time.perf_counter()
    frame()
    first = time.perf_counter() - start
    wall = time.perf_counter()
    cpu = time.process_time()
    for _ in range(args.frames):
        frame()
    wall = time.perf_counter() - wall
    cpu = time.process_time() - cpu
    print("vtk_tubes: %d tubes" % (count * (per - 1)))
    print("vtk_first_frame: %.1f ms" % (first * 1e3))
    print("vtk_ms_per_frame: %.2f ms" % (wall * 1e3 / args.frames))
    print("vtk_cpu_ms_per_frame: %.2f ms" % (cpu * 1e3 / args.frames))
    capabilities = window.ReportCapabilities()
    for line in capabilities.splitlines():
        if "renderer string" in line:
            sys.stderr.write("peer_vtk_tubes: %s\n" % line.strip())


if __name__ == "__main__":
    main()
