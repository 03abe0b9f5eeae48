"""Pillow's counterpart of the camera tool's photo: a raw 8-bit RGB picture of the given width
and height encoded as PNG (Pillow's default compression) the given number of times. Prints
"pillow_png: <seconds> s" for all the runs together and "pillow_png_bytes: <n> B" for one."""
import io
import sys
import time

from PIL import Image

with open(sys.argv[1], "rb") as source:
    raw = source.read()
width, height, runs = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
image = Image.frombytes("RGB", (width, height), raw)
size = 0
start = time.perf_counter()
for _ in range(runs):
    out = io.BytesIO()
    image.save(out, format="PNG")
    size = out.tell()
print("pillow_png: %.6f s" % (time.perf_counter() - start))
print("pillow_png_bytes: %d B" % size)
