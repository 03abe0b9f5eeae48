"""NumPy's reading of a 512 x 512 snapping patch: the weighted centre and the ring radius.

Usage: snap_estimator_reference.py <raw file of 512 x 512 bytes>
Prints "cx cy radius" (radius "nan" when no ring holds a median)."""
import sys

import numpy as np

SIDE = 512


def estimate(image):
    v = image.astype(np.uint64)
    w = v * v * v * v
    g0 = int(w.sum())
    if g0 == 0:
        return SIDE // 2, SIDE // 2, 5.0
    ys, xs = np.mgrid[0:SIDE, 0:SIDE]
    gx = int((w * xs.astype(np.uint64)).sum())
    gy = int((w * ys.astype(np.uint64)).sum())
    cx = int(float(gx) / float(g0))
    cy = int(float(gy) / float(g0))
    d2 = ((xs - cx) ** 2 + (ys - cy) ** 2).astype(np.float32)
    d = np.sqrt(d2).astype(np.int64)
    weights = np.zeros(SIDE, dtype=np.float64)
    for j in range(1, SIDE):
        ring = image[d == j]
        n = ring.size
        if n // j < 2:
            continue
        hist = np.bincount(ring, minlength=256)
        running = np.cumsum(hist[1:])  # bins 1.., bin 0 left out
        above = np.nonzero(running[1:] > n // 2)[0]  # tested from bin 2 on
        median = int(above[0]) + 2 if above.size else 0
        weights[j] = float(median) ** 4
    total = float(sum(j * weights[j] for j in range(1, SIDE)))
    acc = np.float32(0.0)
    with np.errstate(invalid="ignore", divide="ignore"):
        for j in range(1, SIDE):
            acc = np.float32(acc + np.float32(j) ** 3 * np.float32(weights[j] / total if total else np.nan))
    return cx, cy, float(np.sqrt(np.float32(2.0) * acc))


def main():
    image = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(SIDE, SIDE)
    cx, cy, radius = estimate(image)
    print(f"{cx} {cy} {radius:.6f}")


if __name__ == "__main__":
    main()
