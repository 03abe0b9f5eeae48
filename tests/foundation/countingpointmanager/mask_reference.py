"""Reference of the mask made from counting points, independent of the engine: random
points in project space about a region box, and the NumPy voxelisation of those strictly
inside the box into a mask of one block (texel = floor((p - min) / (max - min) * block)).

Writes into the folder given: points.f32 (x, y, z float32 per point), box.f32 (min, max),
block.i32 (the block size) and mask.u16 (x fastest, 1 where a point lies)."""
import os
import sys

import numpy as np

folder = sys.argv[1]
rng = np.random.default_rng(39)
block = np.array([24, 20, 12], dtype=np.int32)
box_min = np.array([-3.0, -1.5, 0.25], dtype=np.float32)
box_max = np.array([5.0, 2.5, 3.25], dtype=np.float32)

# Texel centres jittered by at most 0.3 of a texel, so that no point lies near a texel
# boundary, where float32 and float64 may round apart.
texel = (box_max - box_min) / block
n = 1500
cells = rng.integers(-2, block + 2, size=(n, 3))
offsets = rng.uniform(0.2, 0.8, size=(n, 3))
points = (box_min + (cells + offsets) * texel).astype(np.float32)

inside = np.all((points > box_min) & (points < box_max), axis=1)
index = np.floor((points[inside].astype(np.float64) - box_min) / texel).astype(np.int64)
mask = np.zeros(block[::-1], dtype=np.uint16)
mask[index[:, 2], index[:, 1], index[:, 0]] = 1

points.tofile(os.path.join(folder, "points.f32"))
np.concatenate([box_min, box_max]).astype(np.float32).tofile(os.path.join(folder, "box.f32"))
block.tofile(os.path.join(folder, "block.i32"))
mask.tofile(os.path.join(folder, "mask.u16"))
print(int(inside.sum()), "points inside,", int(mask.sum()), "texels marked")
