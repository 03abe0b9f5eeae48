"""Writes Imaris files holding their finest level only (no chunks, as a writer that does not
tile its datasets leaves them) into the folder given as argument, for ImarisLevelsTest."""
import os
import sys

import h5py
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "support"))
from imaris_layout import channel_group, write_info  # noqa: E402

out = sys.argv[1]
rng = np.random.default_rng(5)

for name, size, channels, dtype in (("level0_u8.ims", (260, 40, 12), 2, np.uint8),
                                    ("level0_u16.ims", (300, 20, 8), 1, np.uint16)):
    with h5py.File(os.path.join(out, name), "w") as f:
        for t in range(2):
            for c in range(channels):
                g = channel_group(f, 0, t, c, size)
                top = np.iinfo(dtype).max
                g.create_dataset("Data", data=rng.integers(0, top, size=size[::-1], dtype=dtype,
                                                           endpoint=True))
        write_info(f, size, (0, 0, 0), (1, 1, 1), ["Channel %d" % c for c in range(channels)])
