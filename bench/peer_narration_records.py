"""Walks a narration's record stream with struct as the player does on playback: each
record's time stamp and size, then every message's type code (bodies of fixed size by
code, the voice message by its byte count). Prints "python_walk: <seconds> s" and
"python_records: <count> records"."""
import struct
import sys
import time

path = sys.argv[1]
with open(path, "rb") as f:
    data = f.read()
# Body sizes of the codes the benchmark's stream holds.
FIXED = {201: 64, 225: 4, 233: 12}
start = time.perf_counter()
at = 0
records = 0
end = len(data)
while at + 12 <= end:
    _, size = struct.unpack_from("<di", data, at)
    at += 12
    stop = at + size
    while at < stop:
        (code,) = struct.unpack_from("<i", data, at)
        at += 4
        if code == 400:
            _, _, count = struct.unpack_from("<idi", data, at)
            at += 16 + count
        else:
            at += FIXED[code]
    records += 1
seconds = time.perf_counter() - start
print("python_walk: %.6f s" % seconds)
print("python_records: %d records" % records)
