"""Small image series for the registration tests, written with tifffile into the
folder given: slice series of several sample types, series that do not fit together,
a multi-page volume and a file that is no image."""
import os
import sys

import numpy
import tifffile

out = sys.argv[1]


def series(name, slices):
    folder = os.path.join(out, name)
    os.makedirs(folder)
    for z, plane in enumerate(slices):
        tifffile.imwrite(os.path.join(folder, "z%02d.tif" % z), plane)


z, y, x = numpy.mgrid[0:4, 0:20, 0:24]
blob = numpy.exp(-((x - 12.0) ** 2 + (y - 9.0) ** 2 + (z - 1.5) ** 2 * 4) / 30.0)
series("uint8", list((blob * 200 + 10).astype(numpy.uint8)))
series("int16", list((blob * 3000 - 1000).astype(numpy.int16)))
series("float", list((blob * 0.5 - 0.25).astype(numpy.float32)))
series("mixed_size", [numpy.zeros((20, 24), numpy.uint8), numpy.zeros((20, 20), numpy.uint8)])
series("mixed_type", [numpy.zeros((20, 24), numpy.uint8), numpy.zeros((20, 24), numpy.uint16)])
tifffile.imwrite(os.path.join(out, "volume.tif"), (blob * 1000).astype(numpy.uint16),
                 photometric="minisblack")
with open(os.path.join(out, "notimage.tif"), "w") as f:
    f.write("not an image")
