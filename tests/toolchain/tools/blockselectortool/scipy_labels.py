"""The reference of the cell finder's test: SciPy's ndimage.label (6-connectivity) of the
volume above Otsu's threshold (scikit-image), against the labels the engine wrote. Both files
are raw little-endian arrays of the given side, z slowest: the volume as uint8, the labels as
uint16. Prints "scipy_cells: <n>" and "agree: 1" when every engine label covers exactly one
SciPy cell and the other way round ("agree: 0" otherwise).

    python3 scipy_labels.py volume.raw labels.raw side"""
import sys

import numpy as np
from scipy import ndimage
from skimage.filters import threshold_otsu


def main():
    side = int(sys.argv[3])
    volume = np.fromfile(sys.argv[1], dtype="<u1").reshape(side, side, side)
    ours = np.fromfile(sys.argv[2], dtype="<u2").reshape(side, side, side)
    threshold = threshold_otsu(volume)
    theirs, count = ndimage.label(volume > threshold)
    print("scipy_cells: %d" % count)
    pairs = set(zip(ours[theirs > 0].tolist(), theirs[theirs > 0].tolist()))
    same_voxels = bool(np.array_equal(ours > 0, theirs > 0))
    one_to_one = (len(pairs) == count and len({a for a, _ in pairs}) == count)
    print("voxels: ours %d, SciPy's %d, shared %d; label pairs %d"
          % (int((ours > 0).sum()), int((theirs > 0).sum()), int(((ours > 0) & (theirs > 0)).sum()),
             len(pairs)))
    print("agree: %d" % (1 if same_voxels and one_to_one else 0))


if __name__ == "__main__":
    main()
