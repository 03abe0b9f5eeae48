"""Pillow's counterpart of the main menu's thumbnail decode: the base64 text of a picture
decoded to bytes and the picture to 8-bit RGBA, the given number of times. Prints
"pillow_thumbnails: <seconds> s" for all the runs together."""
import base64
import io
import sys
import time

from PIL import Image

with open(sys.argv[1], "rb") as source:
    text = base64.b64encode(source.read())
runs = int(sys.argv[2])
start = time.perf_counter()
for _ in range(runs):
    with Image.open(io.BytesIO(base64.b64decode(text))) as image:
        image.convert("RGBA").tobytes()
print("pillow_thumbnails: %.6f s" % (time.perf_counter() - start))
