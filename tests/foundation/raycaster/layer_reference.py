"""References for the ray caster's measurements, computed with NumPy and VTK.

usage:
  layer_reference.py porosity volume.raw dtype nx ny nz x0 x1 y0 y1 z0 z1 out.txt
      pore fraction (zero voxels) among the voxels of index box [x0, x1) x [y0, y1) x
      [z0, z1) of a raw volume (x fastest) of the dtype ("uint8" or "uint16")
  layer_reference.py inside mesh.bin points.bin out.bin
      1 for every point that VTK's vtkSelectEnclosedPoints finds inside the closed mesh
      (float32 positions, int32 triangles, each block preceded by its int32 count), else 0
"""
import sys

import numpy as np

mode = sys.argv[1]
if mode == "porosity":
    path, dtype = sys.argv[2], sys.argv[3]
    nx, ny, nz, x0, x1, y0, y1, z0, z1 = (int(v) for v in sys.argv[4:13])
    volume = np.fromfile(path, dtype=dtype).reshape(nz, ny, nx)
    box = volume[z0:z1, y0:y1, x0:x1]
    open(sys.argv[13], "w").write("%.9f %d\n" % (np.count_nonzero(box == 0) / box.size, box.size))
elif mode == "inside":
    import vtk
    from vtk.util import numpy_support

    raw = open(sys.argv[2], "rb").read()
    n = int(np.frombuffer(raw, np.int32, 1)[0])
    positions = np.frombuffer(raw, np.float32, 3 * n, 4).reshape(n, 3)
    t = int(np.frombuffer(raw, np.int32, 1, 4 + 12 * n)[0])
    triangles = np.frombuffer(raw, np.int32, 3 * t, 8 + 12 * n).reshape(t, 3)
    raw = open(sys.argv[3], "rb").read()
    m = int(np.frombuffer(raw, np.int32, 1)[0])
    queries = np.frombuffer(raw, np.float32, 3 * m, 4).reshape(m, 3)

    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(positions.astype(np.float64), deep=True))
    cells = vtk.vtkCellArray()
    connectivity = np.hstack([np.full((t, 1), 3, np.int64), triangles.astype(np.int64)]).ravel()
    cells.SetCells(t, numpy_support.numpy_to_vtkIdTypeArray(connectivity, deep=True))
    surface = vtk.vtkPolyData()
    surface.SetPoints(points)
    surface.SetPolys(cells)
    query_points = vtk.vtkPoints()
    query_points.SetData(numpy_support.numpy_to_vtk(queries.astype(np.float64), deep=True))
    query = vtk.vtkPolyData()
    query.SetPoints(query_points)
    select = vtk.vtkSelectEnclosedPoints()
    select.SetInputData(query)
    select.SetSurfaceData(surface)
    select.CheckSurfaceOff()
    select.SetTolerance(1e-9)
    select.Update()
    marks = numpy_support.vtk_to_numpy(select.GetOutput().GetPointData().GetArray("SelectedPoints"))
    marks.astype(np.uint8).tofile(sys.argv[4])
else:
    raise SystemExit("unknown mode " + mode)
