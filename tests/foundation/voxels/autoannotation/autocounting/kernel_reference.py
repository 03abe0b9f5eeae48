"""References of the per-tile passes of automatic counting, independent of the engine.

Writes into the folder given (arrays of x fastest):
- noise.u8 (24 x 20 x 16 random bytes) and smoothed.u8: three passes of scipy's
  gaussian_filter1d along x, y and z, 5 taps (deviation 5 / 6, borders repeated), each
  rounded to bytes as the 8-bit tile between passes holds them;
- cells.u8 (48 x 40 x 32: balls of 200 on 0) and field.u8: 0 below the threshold 0.5,
  else 128 + min(127, round(2 d)), d the distance_transform_edt of the voxels at or above
  it with sampling (1, 1, 1.5), in units of the smallest side."""
import os
import sys

import numpy as np
from scipy import ndimage

folder = sys.argv[1]
rng = np.random.default_rng(121)

noise = rng.integers(0, 256, size=(16, 20, 24), dtype=np.uint8)  # z, y, x
taps = 5
sigma = taps / 6.0
smoothed = noise.astype(np.float64)
for axis in (2, 1, 0):
    smoothed = ndimage.gaussian_filter1d(smoothed, sigma, axis=axis, mode="nearest",
                                         truncate=(taps // 2) / sigma)
    smoothed = np.clip(np.round(smoothed), 0, 255)
noise.tofile(os.path.join(folder, "noise.u8"))
smoothed.astype(np.uint8).tofile(os.path.join(folder, "smoothed.u8"))

sampling = (1.5, 1.0, 1.0)  # z, y, x
z, y, x = np.mgrid[0:32, 0:40, 0:48]
cells = np.zeros((32, 40, 48), dtype=np.uint8)
for cx, cy, cz, r in [(12, 10, 8, 6), (30, 22, 16, 9), (40, 8, 24, 5), (8, 30, 22, 7), (0, 0, 0, 4)]:
    inside = ((x - cx) ** 2 + (y - cy) ** 2 + ((z - cz) * sampling[0]) ** 2) <= r * r
    cells[inside] = 200
foreground = cells / 255.0 >= 0.5
d = ndimage.distance_transform_edt(foreground, sampling=sampling)
field = np.where(foreground, 128 + np.minimum(127, np.round(2 * d)), 0).astype(np.uint8)
cells.tofile(os.path.join(folder, "cells.u8"))
field.tofile(os.path.join(folder, "field.u8"))
print("written")
