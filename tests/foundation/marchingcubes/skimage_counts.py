"""Binary volumes and scikit-image's marching cubes of them at level 0.5.

Writes into the folder given: <name>.raw (uint8, x fastest, shape in <name>.txt) and the
line "<z> <y> <x> <vertices> <triangles>" in <name>.txt, for a ball and for a smoothed
random field (which has the ambiguous face cases).
"""
import sys

import numpy as np
from scipy import ndimage
from skimage import measure

out = sys.argv[1]
n = 40
z, y, x = np.mgrid[0:n, 0:n, 0:n].astype(np.float64)
volumes = {
    'ball': ((x - 19.3) ** 2 + (y - 20.1) ** 2 + (z - 18.7) ** 2) <= 13.0 ** 2,
}
rng = np.random.default_rng(11)
field = ndimage.gaussian_filter(rng.standard_normal((n, n + 4, n + 8)), 1.6)
blobs = field > 0.05
blobs[[0, -1], :, :] = False
blobs[:, [0, -1], :] = False
blobs[:, :, [0, -1]] = False
volumes['field'] = blobs
for name, v in volumes.items():
    v = np.ascontiguousarray(v.astype(np.uint8))
    verts, faces, _, _ = measure.marching_cubes(v.astype(np.float32), level=0.5)
    v.tofile(f'{out}/{name}.raw')
    with open(f'{out}/{name}.txt', 'w') as f:
        f.write(f'{v.shape[0]} {v.shape[1]} {v.shape[2]} {len(verts)} {len(faces)}\n')
