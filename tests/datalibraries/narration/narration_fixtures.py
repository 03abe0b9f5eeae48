"""Narration files written with struct, field by field, as an independent reading of the
layout: versions 1, 3, 4, 5 and 7, a file with two index entries at one time and an empty
version-5 file. The world-state record comes from the file named by VE_WORLD_STATE_RECORD
(the engine's own record writer makes it; its layout is tested with the world state)."""
import os
import struct
import sys

out = sys.argv[1]
with open(os.environ["VE_WORLD_STATE_RECORD"], "rb") as f:
    RECORD = f.read()


def string(text):
    data = text.encode("utf-8")
    return struct.pack("<i", len(data)) + data


def strings(items):
    return struct.pack("<i", len(items)) + b"".join(string(s) for s in items)


def blob(data):
    return struct.pack("<Q", len(data)) + data


def raster_r8(width, height, seed):
    # R8 rows padded to 4 bytes.
    row = (width + 3) // 4 * 4
    data = bytes((seed + i) % 256 for i in range(row * height))
    return struct.pack("<iiii", 0, width, height, 1) + data


def node(i):
    return struct.pack("<10fHii", *[float(i + k) for k in range(10)], 7 + i, 1, i % 2)


def nodes(count, first):
    return struct.pack("<i", count) + b"".join(node(first + k) for k in range(count))


def narration(version, entries=((0.5, 100), (1.5, 200)), thumbnails=(0.5,)):
    body = struct.pack("<HI", version, 4242)
    body += strings(["Brain", "Heart"]) + strings(["supplemental/a.png"])
    body += struct.pack("<i", 42)
    body += blob(b"RECORDS-0123456789")
    body += blob(raster_r8(2, 2, 9))
    if version >= 2:
        body += blob(b"RIFF....WAVEfmt audio")
    if version >= 3:
        body += struct.pack("<i", len(entries))
        for n, (time, offset) in enumerate(entries):
            body += struct.pack("<d", time) + RECORD + struct.pack("<Q", offset)
            if version >= 5:
                body += struct.pack("<i", 2) + nodes(n + 1, n) + nodes(0, 0)
    if version >= 4:
        body += struct.pack("<i", len(thumbnails))
        for time in thumbnails:
            body += struct.pack("<d", time) + raster_r8(3, 2, int(time * 10))
    return body


for version in (1, 3, 4, 5, 7):
    with open(os.path.join(out, "v%d.ven" % version), "wb") as f:
        f.write(narration(version))
with open(os.path.join(out, "twice.ven"), "wb") as f:
    f.write(narration(5, entries=((1.0, 100), (1.0, 300))))
with open(os.path.join(out, "empty.ven"), "wb") as f:
    f.write(struct.pack("<HI", 5, 0) + strings([]) + strings([]) + struct.pack("<i", 0)
            + blob(b"") * 3 + struct.pack("<i", 0) + struct.pack("<i", 0))
