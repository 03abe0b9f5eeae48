"""The references of the OBJ importer's tests, for every file named after the output
folder. VTK: vtkOBJReader's polygons cut into triangles, written to "<file name>.corners"
as int32 triangle count, int32 1 when the points carry texture coordinates, then per
corner five float32 x, y, z, u, v (u, v -1 where VTK has none). A plain reading of the
"v", "vt" and "f" lines (VTK 9.1 drops most texture coordinates of files whose corners
pair positions and coordinates freely), written to "<file name>.plain": int32 triangle
count (a polygon of n corners makes n - 2), int32 1 when every corner has a texture
coordinate, float64 area (each polygon's by Newell's formula, whatever its cut), then its
corners as in the VTK file."""
import os
import struct
import sys


def vtk_corners(path):
    import vtk

    reader = vtk.vtkOBJReader()
    reader.SetFileName(path)
    triangles = vtk.vtkTriangleFilter()
    triangles.SetInputConnection(reader.GetOutputPort())
    triangles.PassVertsOff()
    triangles.PassLinesOff()
    triangles.Update()
    poly = triangles.GetOutput()
    points = poly.GetPoints()
    uvs = poly.GetPointData().GetTCoords()
    corners, ids, count = [], vtk.vtkIdList(), 0
    for cell in range(poly.GetNumberOfCells()):
        if poly.GetCellType(cell) != vtk.VTK_TRIANGLE:
            continue
        poly.GetCellPoints(cell, ids)
        count += 1
        for k in range(3):
            i = ids.GetId(k)
            u, v = uvs.GetTuple2(i) if uvs is not None else (-1.0, -1.0)
            corners += list(points.GetPoint(i)) + [u, v]
    return count, uvs is not None, corners


def number(text):
    # Malformed numbers ("3.1+e2") count for their longest readable start.
    while text:
        try:
            return float(text)
        except ValueError:
            text = text[:-1]
    return 0.0


def plain_corners(path):
    positions, coords, corners = [], [], []
    count, mapped, area = 0, True, 0.0
    for line in open(path, encoding="latin-1"):
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "v":
            positions.append([number(x) for x in fields[1:4]])
        elif fields[0] == "vt":
            coords.append([number(x) for x in fields[1:3]])
        elif fields[0] == "f":
            face = []
            for field in fields[1:]:
                parts = field.split("/")
                p = int(parts[0])
                t = int(parts[1]) if len(parts) > 1 and parts[1] else 0
                face.append((p - 1 if p > 0 else len(positions) + p,
                             t - 1 if t > 0 else (len(coords) + t if t < 0 else -1)))
            if len(face) < 3:
                continue
            normal = [0.0, 0.0, 0.0]
            for i, (p, _) in enumerate(face):
                a, b = positions[p], positions[face[(i + 1) % len(face)][0]]
                normal[0] += a[1] * b[2] - a[2] * b[1]
                normal[1] += a[2] * b[0] - a[0] * b[2]
                normal[2] += a[0] * b[1] - a[1] * b[0]
            area += 0.5 * sum(c * c for c in normal) ** 0.5
            for k in range(1, len(face) - 1):
                count += 1
                for p, t in (face[0], face[k], face[k + 1]):
                    mapped = mapped and t >= 0
                    corners += positions[p] + (coords[t] if t >= 0 else [-1.0, -1.0])
    return count, mapped and bool(coords), area, corners


def main(folder, files):
    for path in files:
        name = os.path.join(folder, os.path.basename(path))
        count, has_uv, corners = vtk_corners(path)
        with open(name + ".corners", "wb") as out:
            out.write(struct.pack("<ii", count, 1 if has_uv else 0))
            out.write(struct.pack("<%df" % len(corners), *corners))
        count, mapped, area, corners = plain_corners(path)
        with open(name + ".plain", "wb") as out:
            out.write(struct.pack("<iid", count, 1 if mapped else 0, area))
            out.write(struct.pack("<%df" % len(corners), *corners))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
