"""Reference planes of the head slab in NumPy float64, independent of the engine.

For random placements (rotation, uniform scale, per-axis correction, position) and head
poses, writes into the folder given:
- cases.f32: per case 43 float32: the placement rotation (4x4, column-major), position
  (3), uniform scale (1), correction scale (3), the head matrix (4x4, column-major), the
  eye (3) and the slab width (1);
- planes.f64: per case the near and the far plane (n.x, n.y, n.z, d), built as the slab
  is specified: F the negated third column of the head matrix, P0 = eye + 0.4 F,
  P1 = P0 + F width s, Q = T^-1 P, D = (U^-1 F) * (s c) with U the placement without its
  scale, N = D / |D|;
- points.f32: per case 64 points in project coordinates; inside.u8: whether each lies
  between the planes (points within 1e-3 of a plane are moved off it first)."""
import sys

import numpy as np

folder = sys.argv[1]
rng = np.random.default_rng(108)
CASES, POINTS = 24, 64


def rotation(q):
    w, x, y, z = q / np.linalg.norm(q)
    m = np.eye(4)
    m[:3, :3] = [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                 [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                 [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]
    return m


def translate(p):
    m = np.eye(4)
    m[:3, 3] = p
    return m


def diag(v):
    return np.diag([v[0], v[1], v[2], 1.0])


cases, planes, points, inside = [], [], [], []
for case in range(CASES):
    r = rotation(rng.normal(size=4)).astype(np.float32).astype(np.float64)
    position = rng.uniform(-2, 2, 3).astype(np.float32).astype(np.float64)
    scale = np.float64(np.float32(rng.uniform(0.2, 3.0)))
    correction = rng.uniform(0.5, 2.0, 3).astype(np.float32).astype(np.float64)
    head = rotation(rng.normal(size=4)).astype(np.float32).astype(np.float64)
    eye = rng.uniform(-1, 1, 3).astype(np.float32).astype(np.float64)
    width = np.float64(np.float32(rng.uniform(0.05, 0.5)))
    if case == 0:  # the plain placement: identity, looking down -z from the origin
        r, position, scale, correction = np.eye(4), np.zeros(3), 1.0, np.ones(3)
        head, eye, width = np.eye(4), np.zeros(3), 0.1

    unscaled = translate(position) @ r
    full = unscaled @ diag(scale * correction)
    f = -head[:3, 2]
    p0 = eye + 0.4 * f
    p1 = p0 + f * width * scale
    inverse = np.linalg.inv(full)
    q0 = (inverse @ np.append(p0, 1.0))[:3]
    q1 = (inverse @ np.append(p1, 1.0))[:3]
    d = (np.linalg.inv(unscaled) @ np.append(f, 0.0))[:3] * (scale * correction)
    n = d / np.linalg.norm(d)
    near = np.append(n, -n @ q0)
    far = np.append(-n, n @ q1)

    # Points around the slab: along the normal from before the near plane to past the far.
    depth = n @ (q1 - q0)
    centre = q0 + 0.5 * (q1 - q0)
    along = rng.uniform(-1.5, 1.5, POINTS) * depth
    side = rng.normal(size=(POINTS, 3))
    side -= np.outer(side @ n, n)
    x = centre + np.outer(along, n) + side
    for k in range(POINTS):
        for plane in (near, far):
            s = plane[:3] @ x[k] + plane[3]
            if abs(s) < 1e-3 * max(1.0, depth):
                x[k] += plane[:3] * 4e-3 * max(1.0, depth)
    x = x.astype(np.float32)
    xd = x.astype(np.float64)
    keep = ((xd @ near[:3] + near[3]) >= 0) & ((xd @ far[:3] + far[3]) >= 0)

    cases.append(np.concatenate([r.T.ravel(), position, [scale], correction, head.T.ravel(),
                                 eye, [width]]))
    planes.append(np.concatenate([near, far]))
    points.append(x)
    inside.append(keep)

np.asarray(cases, dtype=np.float32).tofile(f"{folder}/cases.f32")
np.asarray(planes, dtype=np.float64).tofile(f"{folder}/planes.f64")
np.asarray(points, dtype=np.float32).tofile(f"{folder}/points.f32")
np.asarray(inside, dtype=np.uint8).tofile(f"{folder}/inside.u8")
