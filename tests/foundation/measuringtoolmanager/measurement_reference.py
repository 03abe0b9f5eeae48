"""Reference values of the measurements, independent of the engine, in NumPy float64.

Writes into the folder given:
- chains.f32: 40 chains of 6 points (x, y, z float32); lengths.f64: the cumulative
  length at each point.
- angles.f32: 200 triples (ref1, vertex, ref2) float32, a quarter of them collinear (legs
  of one direction or opposite ones, scaled so that the float32 unit vectors round apart);
  angles.f64: the angle at the vertex in degrees.
- placement.f32: a 4x4 project-to-world matrix (column-major); anchors.f32: 10,000 points
  of 1,000 chains of 10; queries.f32: 500 world points; picks.i32: for each query the
  index of the first nearest anchor within 0.01 world units, -1 when none."""
import sys

import numpy as np

folder = sys.argv[1]
rng = np.random.default_rng(40)


def save(name, array):
    array.tofile(f"{folder}/{name}")


chains = rng.uniform(-50, 50, size=(40, 6, 3)).astype(np.float32)
steps = np.linalg.norm(np.diff(chains.astype(np.float64), axis=1), axis=2)
lengths = np.concatenate([np.zeros((40, 1)), np.cumsum(steps, axis=1)], axis=1)
save("chains.f32", chains)
save("lengths.f64", lengths)

n = 200
vertex = rng.uniform(-10, 10, size=(n, 3))
a = vertex + rng.uniform(-5, 5, size=(n, 3))
b = vertex + rng.uniform(-5, 5, size=(n, 3))
collinear = n // 4
direction = rng.uniform(-1, 1, size=(collinear, 3))
factor = rng.uniform(0.1, 7.0, size=(collinear, 1))
sign = np.where(np.arange(collinear) % 2 == 0, 1.0, -1.0)[:, None]
a[:collinear] = vertex[:collinear] + direction
b[:collinear] = vertex[:collinear] + direction * factor * sign
triples = np.stack([a, vertex, b], axis=1).astype(np.float32)
t = triples.astype(np.float64)
u = t[:, 0] - t[:, 1]
w = t[:, 2] - t[:, 1]
cos = np.einsum("ij,ij->i", u, w) / (np.linalg.norm(u, axis=1) * np.linalg.norm(w, axis=1))
angles = np.degrees(np.arccos(np.clip(cos, -1.0, 1.0)))
save("angles.f32", triples)
save("angles.f64", angles)

theta = 0.7
rotation = np.array([[np.cos(theta), -np.sin(theta), 0], [np.sin(theta), np.cos(theta), 0], [0, 0, 1]])
placement = np.eye(4)
placement[:3, :3] = rotation * 0.002
placement[:3, 3] = [0.1, 1.2, -0.4]
save("placement.f32", placement.T.astype(np.float32))  # column-major, as glm holds it
anchors = rng.uniform(-100, 100, size=(10000, 3)).astype(np.float32)
world = anchors.astype(np.float64) @ placement[:3, :3].T + placement[:3, 3]
picked = rng.integers(0, 10000, size=500)
queries = world[picked] + rng.normal(0, 0.006, size=(500, 3))
queries = queries.astype(np.float32)
distance = np.linalg.norm(queries.astype(np.float64)[:, None, :] - world[None, :, :], axis=2)
nearest = np.argmin(distance, axis=1)
picks = np.where(distance[np.arange(500), nearest] < 0.01, nearest, -1).astype(np.int32)
# Queries whose nearest two anchors are almost equally near, or that lie almost at the
# radius, depend on float32 rounding: they are marked -2 and not compared.
order = np.sort(distance, axis=1)
doubtful = (order[:, 1] - order[:, 0] < 1e-5) | (np.abs(order[:, 0] - 0.01) < 1e-5)
picks[doubtful] = -2
save("anchors.f32", anchors)
save("queries.f32", queries)
save("picks.i32", picks)
