"""Binary glTF files for the GLB importer's tests, written with json and struct (images
by Pillow) into the folder given:
- two_meshes.glb: a mesh of 3 vertices (position and texture coordinate interleaved in
  one view of stride 20, byte indices, float colours) placed 10 along x, and a mesh of 4
  (tightly packed views, short indices) mirrored in x; each with its own material whose
  base colour image is 64 x 64 and 100 x 20;
- images.glb: a textured triangle with six images, one layer each: a PNG and a JPEG that
  decode (one colour each), a PNG and a JPEG cut short, an image of neither format and a PNG
  whose buffer view passes the end of its buffer;
- wide_and_tall.glb: the same triangle with two images, of one row and of one column of
  16384 pixels, whose layers would make a texture of 2 GiB;
- past_view.glb, past_buffer.glb, bad_index.glb, cycle.glb, no_indices.glb,
  truncated.glb: one broken thing each (an accessor longer than its view, a view longer
  than its buffer, an index past the vertices, nodes that are their own ancestors, a
  primitive without indices, a file cut short).
Also vtk.txt: for each packaged GLB file named in the script, VTK's vtkGLTFReader: a line
of the file name, points, triangles, 1 when texture coordinates are there, the bounds
(min, max), then with texture coordinates a line x y z u v per triangle corner."""
import io
import json
import os
import struct
import sys

from PIL import Image


def glb(doc, binary):
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text
    if binary:
        chunks += struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks


def png(width, height, rgb, kind="PNG"):
    out = io.BytesIO()
    Image.new("RGB", (width, height), rgb).save(out, kind)
    return out.getvalue()


class Builder:
    def __init__(self):
        self.binary = b""
        self.doc = {"asset": {"version": "2.0"}, "buffers": [], "bufferViews": [],
                    "accessors": []}

    def view(self, data, stride=None):
        self.binary += b"\0" * (-len(self.binary) % 4)
        view = {"buffer": 0, "byteOffset": len(self.binary), "byteLength": len(data)}
        if stride:
            view["byteStride"] = stride
        self.binary += data
        self.doc["bufferViews"].append(view)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, view, component, count, kind, offset=0):
        self.doc["accessors"].append({"bufferView": view, "byteOffset": offset,
                                      "componentType": component, "count": count,
                                      "type": kind})
        return len(self.doc["accessors"]) - 1

    def write(self, path):
        self.doc["buffers"] = [{"byteLength": len(self.binary)}]
        with open(path, "wb") as out:
            out.write(glb(self.doc, self.binary))


FLOAT, UBYTE, USHORT = 5126, 5121, 5123


def two_meshes(folder):
    b = Builder()
    a_positions = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    a_uvs = [(0.25, 0.1), (1, 0), (0, 1)]
    interleaved = b"".join(struct.pack("<3f2f", *p, *uv) for p, uv in zip(a_positions, a_uvs))
    v = b.view(interleaved, stride=20)
    a_pos = b.accessor(v, FLOAT, 3, "VEC3")
    a_uv = b.accessor(v, FLOAT, 3, "VEC2", offset=12)
    a_col = b.accessor(b.view(struct.pack("<9f", 1.0, 0.5, 0.0, 0, 0, 0, 0, 0, 0)), FLOAT, 3,
                       "VEC3")
    a_idx = b.accessor(b.view(bytes([0, 1, 2])), UBYTE, 3, "SCALAR")
    b_positions = [(1, 0, 0), (2, 0, 0), (2, 1, 0), (1, 1, 0)]
    b_pos = b.accessor(b.view(b"".join(struct.pack("<3f", *p) for p in b_positions)), FLOAT, 4,
                       "VEC3")
    b_uv = b.accessor(b.view(struct.pack("<8f", 0, 0, 1, 0, 1, 1, 0, 1)), FLOAT, 4, "VEC2")
    b_col = b.accessor(b.view(struct.pack("<12f", *([0.0] * 12))), FLOAT, 4, "VEC3")
    b_idx = b.accessor(b.view(struct.pack("<6H", 0, 1, 2, 0, 2, 3)), USHORT, 6, "SCALAR")
    images = [b.view(png(64, 64, (255, 0, 0))), b.view(png(100, 20, (0, 0, 255)))]
    b.doc.update({
        "images": [{"bufferView": images[0], "mimeType": "image/png"},
                   {"bufferView": images[1], "mimeType": "image/png"}],
        "textures": [{"source": 0}, {"source": 1}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
                      {"pbrMetallicRoughness": {"baseColorTexture": {"index": 1}}}],
        "meshes": [
            {"primitives": [{"attributes": {"POSITION": a_pos, "TEXCOORD_0": a_uv,
                                            "COLOR_0": a_col},
                             "indices": a_idx, "material": 0}]},
            {"primitives": [{"attributes": {"POSITION": b_pos, "TEXCOORD_0": b_uv,
                                            "COLOR_0": b_col},
                             "indices": b_idx, "material": 1}]}],
        "nodes": [{"mesh": 0, "translation": [10, 0, 0]}, {"mesh": 1, "scale": [-1, 1, 1]}],
        "scenes": [{"nodes": [0, 1]}],
        "scene": 0,
    })
    b.write(os.path.join(folder, "two_meshes.glb"))


def triangle(mutate):
    b = Builder()
    pos = b.accessor(b.view(struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)), FLOAT, 3, "VEC3")
    idx = b.accessor(b.view(bytes([0, 1, 2])), UBYTE, 3, "SCALAR")
    b.doc.update({"meshes": [{"primitives": [{"attributes": {"POSITION": pos}, "indices": idx}]}],
                  "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0})
    mutate(b)
    return b


def textured_triangle(pictures, past_buffer=False):
    b = Builder()
    pos = b.accessor(b.view(struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)), FLOAT, 3, "VEC3")
    uv = b.accessor(b.view(struct.pack("<6f", 0, 0, 1, 0, 0, 1)), FLOAT, 3, "VEC2")
    idx = b.accessor(b.view(bytes([0, 1, 2])), UBYTE, 3, "SCALAR")
    views = [b.view(picture) for picture in pictures]
    if past_buffer:
        b.doc["bufferViews"][views[-1]]["byteLength"] += 1000
    b.doc.update({
        "images": [{"bufferView": v, "mimeType": "image/png"} for v in views],
        "textures": [{"source": i} for i in range(len(views))],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": pos, "TEXCOORD_0": uv},
                                    "indices": idx, "material": 0}]}],
        "nodes": [{"mesh": 0}], "scenes": [{"nodes": [0]}], "scene": 0})
    return b


def images(folder):
    picture = png(8, 4, (0, 128, 255))
    photo = png(16, 8, (200, 100, 50), "JPEG")
    textured_triangle([picture, photo, picture[:len(picture) // 2], photo[:len(photo) // 2],
                       png(4, 4, (9, 9, 9), "BMP"), picture],
                      past_buffer=True).write(os.path.join(folder, "images.glb"))
    textured_triangle([png(16384, 1, (1, 2, 3)), png(1, 16384, (1, 2, 3))]).write(
        os.path.join(folder, "wide_and_tall.glb"))


def broken(folder):
    def past_view(b):
        b.doc["accessors"][0]["count"] = 100

    def past_buffer(b):
        b.doc["bufferViews"][0]["byteLength"] = 4000

    def bad_index(b):
        b.binary = b.binary[:36] + bytes([0, 1, 7]) + b.binary[39:]

    def cycle(b):
        b.doc["nodes"] = [{"mesh": 0, "children": [1]}, {"children": [0]}]

    def no_indices(b):
        del b.doc["meshes"][0]["primitives"][0]["indices"]

    for name, mutate in [("past_view", past_view), ("past_buffer", past_buffer),
                         ("bad_index", bad_index), ("cycle", cycle),
                         ("no_indices", no_indices)]:
        triangle(mutate).write(os.path.join(folder, name + ".glb"))
    with open(os.path.join(folder, "two_meshes.glb"), "rb") as f:
        data = f.read()
    with open(os.path.join(folder, "truncated.glb"), "wb") as out:
        out.write(data[:200])


def vtk_reference(folder, files):
    import vtk

    with open(os.path.join(folder, "vtk.txt"), "w") as out:
        for path in files:
            reader = vtk.vtkGLTFReader()
            reader.SetFileName(path)
            reader.Update()
            blocks = reader.GetOutput().NewIterator()
            blocks.InitTraversal()
            points, corners = 0, []
            while not blocks.IsDoneWithTraversal():
                poly = blocks.GetCurrentDataObject()
                points += poly.GetNumberOfPoints()
                uvs = poly.GetPointData().GetTCoords()
                ids = vtk.vtkIdList()
                polys = poly.GetPolys()
                polys.InitTraversal()
                while polys.GetNextCell(ids):
                    for k in range(ids.GetNumberOfIds()):
                        i = ids.GetId(k)
                        uv = uvs.GetTuple2(i) if uvs is not None else (0.0, 0.0)
                        corners.append(poly.GetPoint(i) + uv)
                blocks.GoToNextItem()
            mapped = any(c[3] or c[4] for c in corners)
            lo = [min(c[a] for c in corners) for a in range(3)]
            hi = [max(c[a] for c in corners) for a in range(3)]
            out.write("%s %d %d %d %r %r %r %r %r %r\n" % (
                (os.path.basename(path), points, len(corners) // 3, 1 if mapped else 0) +
                tuple(lo) + tuple(hi)))
            for c in corners if mapped else []:
                out.write("%r %r %r %r %r\n" % c)

if __name__ == "__main__":
    two_meshes(sys.argv[1])
    images(sys.argv[1])
    broken(sys.argv[1])
    models = "/usr/share/assimp/models/glTF2"
    vtk_reference(sys.argv[1], [
        os.path.join(models, "BoxTextured-glTF-Binary/BoxTextured.glb"),
        os.path.join(models, "2CylinderEngine-glTF-Binary/2CylinderEngine.glb"),
        os.path.join(models, "BoxBadNormals-glTF-Binary/BoxBadNormals.glb")])
