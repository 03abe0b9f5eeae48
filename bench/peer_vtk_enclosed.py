"""The peer of the ray caster's voxel classification: VTK's vtkSelectEnclosedPoints on the
same closed mesh and points (files as the benchmark writes them: an int32 count, then
float32 positions; for the mesh an int32 triangle count and int32 triangles after).

usage: peer_vtk_enclosed.py mesh.bin points.bin inside.bin
prints "vtk_seconds: <s>" and "vtk_inside: <count>"."""
import sys
import time

import numpy as np
import vtk
from vtk.util import numpy_support

raw = open(sys.argv[1], "rb").read()
n = int(np.frombuffer(raw, np.int32, 1)[0])
positions = np.frombuffer(raw, np.float32, 3 * n, 4).reshape(n, 3)
t = int(np.frombuffer(raw, np.int32, 1, 4 + 12 * n)[0])
triangles = np.frombuffer(raw, np.int32, 3 * t, 8 + 12 * n).reshape(t, 3)
raw = open(sys.argv[2], "rb").read()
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

start = time.perf_counter()
select = vtk.vtkSelectEnclosedPoints()
select.SetInputData(query)
select.SetSurfaceData(surface)
select.CheckSurfaceOff()
select.SetTolerance(1e-9)
select.Update()
seconds = time.perf_counter() - start
marks = numpy_support.vtk_to_numpy(select.GetOutput().GetPointData().GetArray("SelectedPoints"))
marks.astype(np.uint8).tofile(sys.argv[3])
print("vtk_seconds: %.6f" % seconds)
print("vtk_inside: %d" % int(np.count_nonzero(marks)))
