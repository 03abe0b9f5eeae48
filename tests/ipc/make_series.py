# Image series for the project creation tests: 16 slices of 16-bit and of 8-bit TIFF and a
# PNG series, each slice its own file, written into the folder given.
import os
import sys

import numpy
import tifffile
from PIL import Image

out = sys.argv[1]
rng = numpy.random.default_rng(7)
for name, dtype, top in (("tiff16", numpy.uint16, 4000), ("tiff8", numpy.uint8, 250)):
    folder = os.path.join(out, name)
    os.makedirs(folder)
    for z in range(16):
        plane = rng.integers(0, top, size=(48, 40)).astype(dtype)
        tifffile.imwrite(os.path.join(folder, "img_%03d.tif" % z), plane)
folder = os.path.join(out, "png")
os.makedirs(folder)
for z in range(4):
    Image.fromarray(rng.integers(0, 250, size=(16, 16)).astype(numpy.uint8)).save(
        os.path.join(folder, "img_%03d.png" % z))
