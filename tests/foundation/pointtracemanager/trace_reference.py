"""Reference positions of a trace between its recorded frames, by numpy.interp per axis.

Writes into the folder given:
- frames.u32: 60 recorded frames, strictly increasing, with gaps of 1 to 9;
  points.f32: their positions (x, y, z float32).
- queries.u32: every frame from 0 to 20 past the last recorded one;
  expected.f64: numpy.interp of each axis at each query (clamped to the end points
  outside the recorded range); recorded.u8: 1 where the query is a recorded frame or lies
  outside the recorded range, 0 where it is interpolated."""
import sys

import numpy as np

folder = sys.argv[1]
rng = np.random.default_rng(115)

frames = (5 + np.cumsum(rng.integers(1, 10, size=60))).astype(np.uint32)
points = rng.uniform(-300, 300, size=(60, 3)).astype(np.float32)
queries = np.arange(0, int(frames[-1]) + 21, dtype=np.uint32)

expected = np.stack([np.interp(queries.astype(np.float64), frames.astype(np.float64),
                               points[:, axis].astype(np.float64)) for axis in range(3)],
                    axis=1)
recorded = (np.isin(queries, frames) | (queries < frames[0]) | (queries > frames[-1]))

frames.tofile(f"{folder}/frames.u32")
points.tofile(f"{folder}/points.f32")
queries.tofile(f"{folder}/queries.u32")
expected.astype(np.float64).tofile(f"{folder}/expected.f64")
recorded.astype(np.uint8).tofile(f"{folder}/recorded.u8")
