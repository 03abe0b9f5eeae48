"""VTK's rendering of the mesh the engine drew, as the peer of the mesh-set test: the
triangles of "mesh.bin" (room coordinates) seen from the same camera (at the origin,
looking down -z, 90 degrees, square) into a window of the same size; every pixel the mesh
covers is written to "vtk_mask.bin" as one byte (1 covered, 0 not), rows from the bottom.
Debian's VTK renders through GLX: without DISPLAY the script runs itself under xvfb-run."""
import os
import shutil
import struct
import sys

import numpy as np


def main(folder):
    import vtk
    from vtk.util import numpy_support

    data = open(os.path.join(folder, "mesh.bin"), "rb").read()
    size, nv = struct.unpack_from("<ii", data, 0)
    positions = np.frombuffer(data, dtype="<f4", count=3 * nv, offset=8).reshape(nv, 3)
    (ni,) = struct.unpack_from("<i", data, 8 + 12 * nv)
    indices = np.frombuffer(data, dtype="<i4", count=ni, offset=12 + 12 * nv).reshape(-1, 3)

    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(positions.astype(np.float32), deep=True))
    cells = np.hstack([np.full((len(indices), 1), 3, dtype=np.int64), indices]).ravel()
    triangles = vtk.vtkCellArray()
    triangles.SetCells(len(indices), numpy_support.numpy_to_vtkIdTypeArray(cells, deep=True))
    poly = vtk.vtkPolyData()
    poly.SetPoints(points)
    poly.SetPolys(triangles)
    mapper = vtk.vtkPolyDataMapper()
    mapper.SetInputData(poly)
    actor = vtk.vtkActor()
    actor.SetMapper(mapper)
    actor.GetProperty().SetColor(1.0, 1.0, 1.0)
    actor.GetProperty().SetAmbient(1.0)
    actor.GetProperty().SetDiffuse(0.0)
    renderer = vtk.vtkRenderer()
    renderer.AddActor(actor)
    renderer.SetBackground(0.0, 0.0, 0.0)
    camera = renderer.GetActiveCamera()
    camera.SetPosition(0.0, 0.0, 0.0)
    camera.SetFocalPoint(0.0, 0.0, -1.0)
    camera.SetViewUp(0.0, 1.0, 0.0)
    camera.SetViewAngle(90.0)
    camera.SetClippingRange(0.1, 100.0)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetMultiSamples(0)
    window.SetSize(size, size)
    window.AddRenderer(renderer)
    window.Render()
    grab = vtk.vtkWindowToImageFilter()
    grab.SetInput(window)
    grab.SetInputBufferTypeToRGB()
    grab.ReadFrontBufferOff()
    grab.Update()
    image = grab.GetOutput()
    pixels = numpy_support.vtk_to_numpy(image.GetPointData().GetScalars()).reshape(size, size, -1)
    mask = (pixels.max(axis=2) > 0).astype(np.uint8)
    mask.tofile(os.path.join(folder, "vtk_mask.bin"))


if __name__ == "__main__":
    if not os.environ.get("DISPLAY"):
        xvfb = shutil.which("xvfb-run")
        if not xvfb:
            sys.exit("vtk_silhouette: no DISPLAY and no xvfb-run")
        os.execv(xvfb, [xvfb, "-a", "-s", "-screen 0 640x480x24", sys.executable] + sys.argv)
    main(sys.argv[1])
