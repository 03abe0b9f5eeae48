"""Binary FBX files for the FBX importer's tests, written with struct and zlib (images by
Pillow) into the folder given:
- shapes74.fbx (version 7400, 32-bit offsets, deflated arrays) and shapes75.fbx (7500,
  64-bit offsets, plain arrays): a quad 0 1 2 -4 of mesh "Quad" and a triangle 0 1 -3 of
  mesh "Tri", a model without geometry and a model of class "Null" beside them;
- textured.fbx: one mesh of six materials, each with an embedded PNG of its own width
  (8, 12, 16, 64, 20, 64) named "C:\\textures\\skin.png", "../../config.xml" and the like;
  texture coordinates by polygon corner through an index (each point's own: half its x
  and y); per-polygon materials 0, 0, 1, 2, 4, 5 over a quad and five triangles, the quad
  and the first triangle sharing two corners;
- untextured.fbx and not_an_image.fbx: the same mesh with no texture on its first
  material, and with embedded bytes that are no image;
- broken files, one fault each: truncated.fbx, past_parent.fbx, huge_array.fbx,
  deep.fbx, bad_corner.fbx, bad_uv.fbx, bad_inflate.fbx, ascii.fbx, no_mesh.fbx.
Also packaged.txt: for each FBX model of Debian's assimp-testmodels (binary and ASCII),
its path below the models' folder, then the triangles and bounds of the models placed by
their nodes as assimp's command-line tool exports them; or "unreadable" when the tool
cannot load it."""
import io
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image

MAGIC = b"Kaydara FBX Binary  \x00\x1a\x00"


def prop(kind, value, deflate=False):
    if kind in "YCIFDL":
        fmt = {"Y": "<h", "C": "<?", "I": "<i", "F": "<f", "D": "<d", "L": "<q"}[kind]
        return kind.encode() + struct.pack(fmt, value)
    if kind in "SR":
        data = value.encode() if isinstance(value, str) else value
        return kind.encode() + struct.pack("<I", len(data)) + data
    fmt = {"d": "d", "f": "f", "i": "i", "l": "q", "b": "?"}[kind]
    raw = struct.pack("<%d%s" % (len(value), fmt), *value)
    payload = zlib.compress(raw) if deflate else raw
    return kind.encode() + struct.pack("<III", len(value), 1 if deflate else 0,
                                       len(payload)) + payload


def record(name, props, children, offset, wide):
    """A record starting at offset: header, name, properties, children and their null
    record."""
    field = "Q" if wide else "I"
    header = struct.calcsize("<3%sB" % field) + len(name)
    body = b"".join(props)
    nested = b""
    if children:
        start = offset + header + len(body)
        for child in children:
            nested += record(*child, start + len(nested), wide)
        nested += b"\0" * struct.calcsize("<3%sB" % field)
    end = offset + header + len(body) + len(nested)
    return struct.pack("<3%sB" % field, end, len(props), len(body), len(name)) + \
        name.encode() + body + nested


def fbx(version, nodes):
    wide = version >= 7500
    out = MAGIC + struct.pack("<I", version)
    for node in nodes:
        out += record(*node, len(out), wide)
    out += b"\0" * (25 if wide else 13)
    return out + b"\xfa\xbc\xab\x09\xd0\xc8\xd4\x66\xb1\x76\xfb\x83\x1c\xf7\x26\x7e" + \
        b"\0" * 20


def node(name, props=(), children=()):
    return (name, list(props), list(children))


def string_child(name, text):
    return node(name, [prop("S", text)])


def obj(kind, oid, name, cls, children=()):
    # Every object is a block of its own, if only of its version.
    return node(kind, [prop("L", oid), prop("S", name + "\x00\x01" + kind), prop("S", cls)],
                children or [node("Version", [prop("I", 100)])])


def geometry(oid, points, polygons, deflate, uv=None, materials=None):
    children = [node("Vertices", [prop("d", points, deflate)]),
                node("PolygonVertexIndex", [prop("i", polygons, deflate)])]
    if uv:
        coords, indices = uv
        children.append(node("LayerElementUV", [prop("I", 0)], [
            string_child("MappingInformationType", "ByPolygonVertex"),
            string_child("ReferenceInformationType", "IndexToDirect"),
            node("UV", [prop("d", coords, deflate)]),
            node("UVIndex", [prop("i", indices, deflate)])]))
    if materials:
        children.append(node("LayerElementMaterial", [prop("I", 0)], [
            string_child("MappingInformationType", "ByPolygon"),
            string_child("ReferenceInformationType", "IndexToDirect"),
            node("Materials", [prop("i", materials, deflate)])]))
    # The layer that names the elements above as the geometry's first.
    elements = [node("LayerElement", [], [string_child("Type", kind),
                                          node("TypedIndex", [prop("I", 0)])])
                for kind, present in (("LayerElementUV", uv), ("LayerElementMaterial", materials))
                if present]
    if elements:
        children.append(node("Layer", [prop("I", 0)], [node("Version", [prop("I", 100)])] +
                             elements))
    return obj("Geometry", oid, "g%d" % oid, "Mesh", children)


def scene(objects, links):
    connections = [node("C", [prop("S", kind), prop("L", child), prop("L", parent)] +
                        ([prop("S", extra)] if extra else []))
                   for kind, child, parent, extra in links]
    return [node("FBXHeaderExtension", [], [node("FBXVersion", [prop("I", 7400)])]),
            node("Objects", [], objects), node("Connections", [], connections)]


def shapes(version, deflate):
    quad = geometry(10, [0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 2, 0.5], [0, 1, 2, -4], deflate)
    tri = geometry(20, [5, 5, 5, 6, 5, 5, 5, 7, 5.25], [0, 1, -3], deflate)
    objects = [quad, tri, obj("Model", 1, "Quad", "Mesh"), obj("Model", 2, "Tri", "Mesh"),
               obj("Model", 3, "Empty", "Mesh"), obj("Model", 4, "Pivot", "Null")]
    links = [("OO", 1, 0, None), ("OO", 10, 1, None), ("OO", 2, 0, None),
             ("OO", 20, 2, None), ("OO", 3, 0, None), ("OO", 4, 0, None)]
    return fbx(version, scene(objects, links))


def png(width, height, rgb):
    out = io.BytesIO()
    Image.new("RGB", (width, height), rgb).save(out, "PNG")
    return out.getvalue()


TEXTURE_NAMES = ["C:\\textures\\skin.png", "../../config.xml", "skin.png", "/etc/passwd",
                 "five.png", "six.png"]
# The faces use materials 0, 1, 2, 4 and 5: the first four of them are the mesh's, so the
# images of 64 (the unused fourth material's and the sixth's) are not among its images.
WIDTHS = [8, 12, 16, 64, 20, 64]
COLOURS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 255, 255), (255, 255, 0),
           (255, 0, 255)]


def textured(first_texture="image"):
    points = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 1, 0, 0, 2, 0, 2, 0, 0]
    # A quad and a triangle of material 0 that share corners 1 and 2, then one triangle in
    # each of the materials 1, 2, 4 and 5; each point has its own texture coordinate.
    polygons = [0, 1, 2, -4, 1, 4, -3, 3, 2, -6, 1, 6, -5, 0, 3, -6, 0, 6, -2]
    coords = [0, 0, 0.5, 0, 0.5, 0.5, 0, 0.5, 1, 0.5, 0, 1, 1, 0]
    uv_index = [-i - 1 if i < 0 else i for i in polygons]
    objects = [geometry(100, points, polygons, True, (coords, uv_index), [0, 0, 1, 2, 4, 5]),
               obj("Model", 1, "Skin", "Mesh")]
    links = [("OO", 1, 0, None), ("OO", 100, 1, None)]
    for k in range(6):
        material, texture, video = 200 + k, 300 + k, 400 + k
        objects.append(obj("Material", material, "m%d" % k, ""))
        links.append(("OO", material, 1, None))
        if k == 0 and first_texture == "none":
            continue
        relative, name = (TEXTURE_NAMES[k], "") if k % 2 == 0 else ("", TEXTURE_NAMES[k])
        objects.append(obj("Texture", texture, "t%d" % k, "", [
            string_child("FileName", name), string_child("RelativeFilename", relative)]))
        content = png(WIDTHS[k], 8, COLOURS[k])
        if k == 0 and first_texture == "junk":
            content = b"not an image at all"
        objects.append(obj("Video", video, "v%d" % k, "Clip", [
            string_child("RelativeFilename", relative), node("Content", [prop("R", content)])]))
        links.append(("OP", texture, material, "DiffuseColor"))
        links.append(("OO", video, texture, None))
    return fbx(7500, scene(objects, links))


def broken():
    square = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]
    good = shapes(7400, True)
    files = {"truncated.fbx": textured()[:900]}
    # The first record's end offset past the end of the file.
    start = len(MAGIC) + 4
    past = bytearray(good)
    past[start:start + 4] = struct.pack("<I", len(good) + 1000)
    files["past_parent.fbx"] = bytes(past)
    # Two hundred million doubles claimed by a few deflated bytes.
    huge = prop("d", [0.0] * 3, True)
    huge = huge[:1] + struct.pack("<I", 200000000) + huge[5:]
    files["huge_array.fbx"] = fbx(7400, scene(
        [obj("Geometry", 9, "g", "Mesh", [node("Vertices", [huge]),
                                          node("PolygonVertexIndex", [prop("i", [0, 1, -3])])]),
         obj("Model", 1, "M", "Mesh")], [("OO", 1, 0, None), ("OO", 9, 1, None)]))
    deep = node("Leaf", [prop("I", 1)])
    for _ in range(200):
        deep = node("Nest", [], [deep])
    files["deep.fbx"] = fbx(7400, [deep])
    files["bad_corner.fbx"] = fbx(7400, scene(
        [geometry(9, square, [0, 1, 9, -4], False), obj("Model", 1, "M", "Mesh")],
        [("OO", 1, 0, None), ("OO", 9, 1, None)]))
    files["bad_uv.fbx"] = fbx(7400, scene(
        [geometry(9, square, [0, 1, 2, -4], False, ([0, 0, 1, 1], [0, 1, 7, 0])),
         obj("Model", 1, "M", "Mesh")], [("OO", 1, 0, None), ("OO", 9, 1, None)]))
    # A deflated array whose stream is cut short.
    cut = prop("d", square, True)
    cut = cut[:9] + struct.pack("<I", 10) + cut[13:23]
    files["bad_inflate.fbx"] = fbx(7400, scene(
        [obj("Geometry", 9, "g", "Mesh", [node("Vertices", [cut]),
                                          node("PolygonVertexIndex", [prop("i", [0, 1, -3])])]),
         obj("Model", 1, "M", "Mesh")], [("OO", 1, 0, None), ("OO", 9, 1, None)]))
    files["ascii.fbx"] = b"; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n}\n"
    files["no_mesh.fbx"] = fbx(7400, scene([obj("Model", 1, "M", "Null")], [("OO", 1, 0, None)]))
    return files


# ---- assimp's command-line tool on the packaged files: triangles and bounds ----

MODELS = "/usr/share/assimp/models/FBX"


def assimp_export(path, folder):
    """The triangles and the bounds of what assimp's command-line tool writes when it exports
    the file as OBJ, each model placed by its nodes (a mesh that two nodes place counts
    twice), or None when it cannot load the file. ("assimp info" counts each mesh once and
    composes the node transforms child first, so its box is not the placed models'.)"""
    obj = os.path.join(folder, os.path.basename(path) + ".assimp.obj")
    run = subprocess.run(["assimp", "export", path, obj], capture_output=True, timeout=120)
    if run.returncode != 0 or not os.path.exists(obj):
        return None
    triangles, low, high = 0, [float("inf")] * 3, [float("-inf")] * 3
    with open(obj) as text:
        for line in text:
            if line.startswith("v "):
                for a, value in enumerate(line.split()[1:4]):
                    low[a] = min(low[a], float(value))
                    high[a] = max(high[a], float(value))
            elif line.startswith("f "):
                triangles += len(line.split()) - 3
    for written in (obj, obj[:-4] + ".mtl"):
        if os.path.exists(written):
            os.remove(written)
    return triangles, low, high


def packaged_models():
    """Every FBX model of Debian's assimp-testmodels, binary and ASCII, by its path below
    the models' folder."""
    found = []
    for folder, _, names in os.walk(MODELS):
        for name in names:
            if name.lower().endswith(".fbx"):
                found.append(os.path.relpath(os.path.join(folder, name), MODELS))
    return sorted(found)


def main(folder):
    files = {"shapes74.fbx": shapes(7400, True), "shapes75.fbx": shapes(7500, False),
             "textured.fbx": textured(), "untextured.fbx": textured("none"),
             "not_an_image.fbx": textured("junk")}
    files.update(broken())
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    with open(os.path.join(folder, "packaged.txt"), "w") as out:
        for name in packaged_models():
            info = assimp_export(os.path.join(MODELS, name), folder)
            if info is None:
                out.write("%s unreadable\n" % name)
            else:
                faces, low, high = info
                out.write("%s %d %s\n" % (name, faces, " ".join("%.9g" % v for v in low + high)))


if __name__ == "__main__":
    main(sys.argv[1])
