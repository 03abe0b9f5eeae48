"""The shared payload of three onion tracking series and its SHA-256, written with struct
and hashlib, independently of the engine.

Writes into the folder given:
- payload.bin: int32 series count, then per series in ID order its int32 ID, its colour
  as three int32, an int32 position count and per position an int32 frame and three
  float32, all little-endian;
- payload.sha256: the lower-case hexadecimal digest of those bytes."""
import hashlib
import struct
import sys

folder = sys.argv[1]
series = {
    1: ((255, 0, 0), {0: (1.0, 2.0, 3.0), 2: (4.0, 5.0, 6.5)}),
    2: ((12, 34, 56), {1: (-1.5, 0.25, 8.0)}),
    4: ((0, 240, 15), {0: (0.0, 0.0, 0.0), 1: (1e-3, -7.0, 3.25), 2: (9.0, 9.0, 9.0)}),
}
payload = struct.pack("<i", len(series))
for sid in sorted(series):
    colour, positions = series[sid]
    payload += struct.pack("<i3ii", sid, *colour, len(positions))
    for frame in sorted(positions):
        payload += struct.pack("<i3f", frame, *positions[frame])
with open(f"{folder}/payload.bin", "wb") as f:
    f.write(payload)
with open(f"{folder}/payload.sha256", "w") as f:
    f.write(hashlib.sha256(payload).hexdigest())
