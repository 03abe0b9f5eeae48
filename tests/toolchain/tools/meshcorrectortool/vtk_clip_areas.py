"""The reference of the split's areas: the OBJ file cut by vtkClipPolyData with the plane
(point, normal), printing the surface area of each side as "positive: <area>" and
"negative: <area>" (VTK's kept side is where the plane function is positive).

    python3 vtk_clip_areas.py mesh.obj px py pz nx ny nz"""
import sys

import vtk


def area(port):
    triangles = vtk.vtkTriangleFilter()
    triangles.SetInputConnection(port)
    triangles.Update()
    if triangles.GetOutput().GetNumberOfCells() == 0:
        return 0.0
    mass = vtk.vtkMassProperties()
    mass.SetInputConnection(triangles.GetOutputPort())
    mass.Update()
    return mass.GetSurfaceArea()


def main():
    path = sys.argv[1]
    p = [float(v) for v in sys.argv[2:5]]
    n = [float(v) for v in sys.argv[5:8]]
    reader = vtk.vtkOBJReader()
    reader.SetFileName(path)
    plane = vtk.vtkPlane()
    plane.SetOrigin(*p)
    plane.SetNormal(*n)
    clip = vtk.vtkClipPolyData()
    clip.SetInputConnection(reader.GetOutputPort())
    clip.SetClipFunction(plane)
    clip.GenerateClippedOutputOn()
    clip.Update()
    print("positive: %.15g" % area(clip.GetOutputPort(0)))
    print("negative: %.15g" % area(clip.GetOutputPort(1)))


if __name__ == "__main__":
    main()
