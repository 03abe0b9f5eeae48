"""Pillow's counterpart of adding a large picture to the supplemental library: open the PNG,
scale it to 1080 pixels on its longer side (bilinear) and save it as PNG. Prints
"pillow_add: <seconds> s" for the mean of the given number of runs."""
import sys
import time

from PIL import Image

source, target, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = time.perf_counter()
for _ in range(runs):
    with Image.open(source) as image:
        w, h = image.size
        largest = max(w, h)
        image.resize((w * 1080 // largest, h * 1080 // largest), Image.BILINEAR).save(target)
print("pillow_add: %.6f s" % ((time.perf_counter() - start) / runs))
