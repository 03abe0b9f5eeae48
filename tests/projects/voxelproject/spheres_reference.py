"""Projects of synthetic cells and what a scipy / scikit-image peer finds in them, made
independently of the engine.

Writes into the folder given, for the isotropic volume "iso" (64^3 voxels of 1 x 1 x 1)
and the anisotropic "aniso" (64 x 64 x 32 voxels of 1 x 1 x 2):
- <name>.u8: the voxels (x fastest): balls of radius 4 physical units, 200 inside with a
  soft edge, on a background of noise below 16;
- <name>_centres.f32: the balls' centres in voxel coordinates (x, y, z);
- <name>_peer.f32: the peaks that distance_transform_edt (with the voxel size as
  sampling) and peak_local_max (min_distance 3, exclude_border False) find in the volume
  thresholded at 100, in voxel coordinates."""
import os
import sys

import numpy as np
from scipy import ndimage
from skimage.feature import peak_local_max

folder = sys.argv[1]
radius = 4.0

for name, shape, voxel, count in [("iso", (64, 64, 64), (1.0, 1.0, 1.0), 40),
                                  ("aniso", (32, 64, 64), (2.0, 1.0, 1.0), 24)]:
    rng = np.random.default_rng(120 + count)
    extent = np.array(shape[::-1]) * np.array(voxel[::-1])  # x, y, z physical
    centres = []
    while len(centres) < count:
        c = rng.uniform(radius + 1.0, extent - radius - 1.0)
        if all(np.linalg.norm(c - o) >= 4.0 * radius for o in centres):
            centres.append(c)
    centres = np.array(centres)
    z, y, x = np.mgrid[0:shape[0], 0:shape[1], 0:shape[2]]
    px = (x + 0.5) * voxel[2]
    py = (y + 0.5) * voxel[1]
    pz = (z + 0.5) * voxel[0]
    volume = rng.uniform(0, 16, size=shape)
    for c in centres:
        d = np.sqrt((px - c[0]) ** 2 + (py - c[1]) ** 2 + (pz - c[2]) ** 2)
        volume = np.maximum(volume, 200.0 / (1.0 + np.exp((d - radius) * 3.0)))
    volume = volume.astype(np.uint8)
    volume.tofile(os.path.join(folder, name + ".u8"))
    # Centres in voxel coordinates: physical / voxel - 0.5 (voxel centres at integers).
    (centres / np.array(voxel[::-1]) - 0.5).astype(np.float32).tofile(
        os.path.join(folder, name + "_centres.f32"))
    distance = ndimage.distance_transform_edt(volume >= 100, sampling=voxel)
    peaks = peak_local_max(distance, min_distance=3, exclude_border=False, threshold_abs=1.0)
    peaks = peaks[:, ::-1].astype(np.float32)  # x, y, z
    peaks.tofile(os.path.join(folder, name + "_peer.f32"))
    print(name, len(centres), "balls,", len(peaks), "peer peaks")
