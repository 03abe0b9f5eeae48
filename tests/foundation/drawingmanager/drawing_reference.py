"""The stored form of a drawing, written with struct.pack independently of the engine.

Writes drawing.bin into the folder given: two strokes, the first of three nodes and the
second of one, each node ten little-endian float32 (position, direction, colour, width),
a uint16 stroke id and two int32 (action, brush mode), with nothing between them. The
values are those DrawingManagerTest builds."""
import struct
import sys


def node(position, direction, color, width, stroke_id, action, brush_mode):
    return struct.pack("<10fHii", *position, *direction, *color, width, stroke_id, action,
                       brush_mode)


first = [node((i, -0.5 * i, 2.25 + i), (0, 0, 1), (255, 127.5, 0), 0.01 * (i + 1), 7, 1, 0)
         for i in range(3)]
second = [node((1e-3, 1e6, -3), (0.6, 0.8, 0), (0, 0, 255), 0.5, 65535, 2, 1)]
data = struct.pack("<i", 2)
for stroke in (first, second):
    data += struct.pack("<i", len(stroke)) + b"".join(stroke)
assert len(first[0]) == 50
with open(f"{sys.argv[1]}/drawing.bin", "wb") as f:
    f.write(data)
