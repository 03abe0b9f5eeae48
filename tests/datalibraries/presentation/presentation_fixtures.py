"""Presentation files written with struct, field by field, as an independent reading of the
layout: an empty format-5 file, a format-2 file with a narration, a format-4 file whose
narration holds a seek index in its old form and thumbnails, the same content as format 5
and as format 6, and learning modules with an exercise of each kind. The world-state record
comes from the file named by VE_WORLD_STATE_RECORD (the engine's own writer makes it)."""
import os
import struct
import sys

out = sys.argv[1]
with open(os.environ["VE_WORLD_STATE_RECORD"], "rb") as f:
    RECORD = f.read()


def i32(value):
    return struct.pack("<i", value)


def string(text):
    data = text.encode("utf-8")
    return i32(len(data)) + data


def strings(items):
    return i32(len(items)) + b"".join(string(s) for s in items)


def blob(data):
    return struct.pack("<Q", len(data)) + data


def raster_rgb8(width, height, seed):
    row = (width * 3 + 3) // 4 * 4
    data = bytes((seed + i) % 256 for i in range(row * height))
    return struct.pack("<iiii", 6, width, height, 1) + data


def header(version, title="Talk"):
    return (struct.pack("<HI", version, 77) + string(title) + string("Ann") +
            string("2024-01-02T03:04:05Z") + string("About it"))


def body_start(tags=("a", "b"), preview=b""):
    body = strings(list(tags)) + blob(preview)
    body += i32(1) + string("Brain") + string("h1") + string("http://x")
    body += i32(1) + string("pic.png") + i32(0) + blob(b"\x89PNG....")
    return body


def narration(version):
    body = string("Intro") + i32(12) + blob(b"RECORDS")
    if version >= 2:
        body += blob(b"THUMB")
    if version >= 4:
        body += blob(b"AUDIO")
        body += i32(2)
        for time, offset in ((0.5, 10), (2.0, 20)):
            body += struct.pack("<d", time) + RECORD + struct.pack("<Q", offset)
            if version >= 5:
                body += i32(1) + i32(0)
        body += struct.pack("<H", 5)
        body += i32(1) + struct.pack("<d", 0.5) + raster_rgb8(2, 1, 3)
    return body


def exercises():
    """One record of each kind: (type, body)."""
    return [
        (0, i32(1) + string("p0") + string("e0") + i32(2) + i32(1) +
         b"".join(string(s) for s in ("act", "arg", "true", "", "Do it"))),
        (1, i32(2) + string("p1") + string("e1") + strings(["x", "y"]) + i32(3) + string("y")),
        (2, i32(1) + string("p2") + i32(4) + string("e2") + i32(1) + i32(1) + i32(4) + b"\x01"),
        (3, i32(1) + string("p3") + string("e3") + i32(5)),
        (4, i32(2) + string("p4") + string("e4") + i32(6) + string("Liver") + string("Body")),
        (5, i32(1) + string("p5") + string("Ruler") + string("")),
        (6, i32(2) + string("p6") + string("e6") + i32(7) + strings(["L"]) + i32(1) +
         struct.pack("<3f", 1.0, 2.0, 3.0) + i32(1) + struct.pack("<f", 0.5) + string("Body")),
        (7, i32(1) + string("p7") + string("") + i32(1)),
    ]


def module(name, records):
    return (i32(1) + string(name) + i32(len(records)) +
            b"".join(i32(1) + i32(kind) + body for kind, body in records))


def presentation(version, modules=(), order=()):
    data = header(version) + body_start() + i32(1) + narration(version & 0x7FFF)
    if (version & 0x7FFF) >= 3:
        data += i32(len(modules)) + b"".join(modules)
        data += i32(len(order)) + b"".join(i32(kind) for kind in order)
    return data


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


empty = struct.pack("<HI", 5, 0) + string("") * 4 + strings([]) + blob(b"") + i32(0) * 5
write("empty5.vep", empty)
write("v2.vep", presentation(2))
all_kinds = module("All", exercises())
write("v4.vep", presentation(4, [all_kinds, module("", [])], [0, 1, 1]))
write("v5.vep", presentation(5, [all_kinds], [1, 0]))
write("v6.vep", presentation(6, [all_kinds], [1, 0]))
write("modules.vea", all_kinds)
