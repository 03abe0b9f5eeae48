"""What the VTK peer scripts of the benchmarks share: reading the triangle meshes the
benchmarks write into VTK's polygon data, and running again under a virtual display where
VTK's GLX window needs one. VTK is imported only when called."""
import os
import shutil
import struct
import sys

import numpy as np


def read_mesh_file(path, script):
    """The positions (float32, one row a vertex) and corners (int32, three a triangle) of
    a mesh file: the vertex count and the triangle count (two little-endian int64), the
    positions (three float32 each), the corners (three int32 each). Ends the script
    `script` with a message when the file is cut short."""
    with open(path, "rb") as stream:
        vertex_count, triangle_count = np.frombuffer(stream.read(16), dtype="<i8")
        positions = np.frombuffer(stream.read(int(vertex_count) * 12), dtype="<f4")
        corners = np.frombuffer(stream.read(int(triangle_count) * 12), dtype="<i4")
    if positions.size != vertex_count * 3 or corners.size != triangle_count * 3:
        sys.exit("%s: the mesh file is cut short" % script)
    return positions, corners


def mesh_of_corners(positions, corners):
    """vtkPolyData of the triangles `corners` (three a triangle) over `positions`."""
    import vtk
    from vtk.util import numpy_support

    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(positions.reshape(-1, 3), deep=True))
    offsets = np.arange(0, corners.size + 1, 3, dtype=np.int64)
    cells = vtk.vtkCellArray()
    cells.SetData(numpy_support.numpy_to_vtkIdTypeArray(offsets, deep=True),
                  numpy_support.numpy_to_vtkIdTypeArray(corners.astype(np.int64), deep=True))
    mesh = vtk.vtkPolyData()
    mesh.SetPoints(points)
    mesh.SetPolys(cells)
    return mesh


def meshes_of_blocks(data, at, count, positions_dtype):
    """The `count` meshes of `data` from offset `at`, each an int32 vertex count and index
    count, the positions (three float32 each) and the indices (int32, three a triangle):
    a list of (vtkPolyData, triangle count) with the positions as `positions_dtype`, and the
    offset after them."""
    import vtk
    from vtk.util import numpy_support

    meshes = []
    for _ in range(count):
        nv, ni = struct.unpack_from("<ii", data, at)
        at += 8
        positions = np.frombuffer(data, dtype="<f4", count=3 * nv, offset=at).reshape(nv, 3)
        at += 12 * nv
        indices = np.frombuffer(data, dtype="<i4", count=ni, offset=at).reshape(-1, 3)
        at += 4 * ni
        points = vtk.vtkPoints()
        points.SetData(numpy_support.numpy_to_vtk(positions.astype(positions_dtype), deep=True))
        cells = np.hstack([np.full((len(indices), 1), 3, dtype=np.int64), indices]).ravel()
        polys = vtk.vtkCellArray()
        polys.SetCells(len(indices), numpy_support.numpy_to_vtkIdTypeArray(cells, deep=True))
        mesh = vtk.vtkPolyData()
        mesh.SetPoints(points)
        mesh.SetPolys(polys)
        meshes.append((mesh, len(indices)))
    return meshes, at


def coloured_actor(port, colour):
    """An actor drawing the output `port` in one colour (the data's own scalars unused)."""
    import vtk

    mapper = vtk.vtkPolyDataMapper()
    mapper.SetInputConnection(port)
    mapper.ScalarVisibilityOff()
    actor = vtk.vtkActor()
    actor.SetMapper(mapper)
    actor.GetProperty().SetColor(*colour)
    return actor


def aim_camera(renderer, eye, target, up, angle):
    """The renderer's camera at `eye` looking at `target` with `up` up, `angle` degrees
    wide, clipped at 0.05 and 100 units."""
    camera = renderer.GetActiveCamera()
    camera.SetPosition(*eye)
    camera.SetFocalPoint(*target)
    camera.SetViewUp(*up)
    camera.SetViewAngle(angle)
    camera.SetClippingRange(0.05, 100.0)


def run_under_xvfb_without_display(script):
    """Debian's VTK renders through GLX: without DISPLAY the script runs itself again under
    xvfb-run (and ends with a message where there is none)."""
    if os.environ.get("DISPLAY"):
        return
    xvfb = shutil.which("xvfb-run")
    if not xvfb:
        sys.exit("%s: no DISPLAY and no xvfb-run" % script)
    os.execv(xvfb, [xvfb, "-a", "-s", "-screen 0 1920x1080x24", sys.executable] + sys.argv)
