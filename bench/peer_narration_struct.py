"""Reads a narration file (".ven", version 5) field by field with struct, as the engine's
reader does: header, name lists, duration, the three blobs, the seek index (each world-state
record taken as a block of the given size, its drawing lists decoded) and the thumbnails.
Prints "python_read: <seconds> s"."""
import struct
import sys
import time

path, record_size = sys.argv[1], int(sys.argv[2])
start = time.perf_counter()
with open(path, "rb") as f:
    data = f.read()
at = 0


def take(fmt):
    global at
    values = struct.unpack_from(fmt, data, at)
    at += struct.calcsize(fmt)
    return values


def strings():
    global at
    (count,) = take("<i")
    out = []
    for _ in range(count):
        (n,) = take("<i")
        out.append(data[at:at + n])
        at += n
    return out


def blob():
    global at
    (n,) = take("<Q")
    value = data[at:at + n]
    at += n
    return value


version, build = take("<HI")
names, paths = strings(), strings()
(duration,) = take("<i")
recording, preview, audio = blob(), blob(), blob()
(entries,) = take("<i")
index = {}
for _ in range(entries):
    (t,) = take("<d")
    record = data[at:at + record_size]
    at += record_size
    (offset, lists) = take("<Qi")
    drawings = []
    for _ in range(lists):
        (n,) = take("<i")
        drawings.append([take("<10fHii") for _ in range(n)])
    index[t] = (record, offset, drawings)
(thumbs,) = take("<i")
thumbnails = {}
for _ in range(thumbs):
    (t, kind, x, y, z) = take("<diiii")
    row = (x * 4 + 3) // 4 * 4
    thumbnails[t] = data[at:at + row * y * z]
    at += row * y * z
assert at == len(data)
print("python_read: %.6f s" % (time.perf_counter() - start))
