"""Reference of the merge of climber end points, independent of the engine: scipy's
cKDTree gives the neighbours within twice the radius, and the scores, the suppression in
score order and the weighted centres follow the rule step by step in float64.

Writes into the folder given: points.f32 (x, y, z per climber end point, clustered about
random cells with repeats), radius.f32 (the
merge radius in world units) and merged.f32 (the cells)."""
import os
import sys

import numpy as np
from scipy.spatial import cKDTree

folder = sys.argv[1]
rng = np.random.default_rng(51)
radius = 3.0
cells = rng.uniform(0.0, 200.0, size=(60, 3))
points = []
for c in cells:
    # Climbers end near the cell centre, several on the same point; positions off any
    # grid, so that no two interacting points tie in score (ties may go either way).
    for _ in range(rng.integers(1, 6)):
        end = c + rng.uniform(-2.0, 2.0, size=3)
        points.extend([end] * int(rng.integers(1, 4)))
points = np.array(points, dtype=np.float32)

unique, counts = np.unique(points, axis=0, return_counts=True)
multiplicity = counts.astype(np.float64)
position = unique.astype(np.float64)
tree = cKDTree(position)
reach = 2.0 * radius
neighbours = tree.query_ball_point(position, reach)


def weight(d):
    if d >= reach:
        return 0.0
    if d == 0.0:
        return 1.0
    inter = np.pi / 12 * (4 * radius + d) * (reach - d) ** 2
    return inter / (4 * np.pi / 3 * radius ** 3 * 2 - inter)


def dist(i, j):
    return float(np.linalg.norm(position[i] - position[j]))


score = multiplicity.copy()
for i, near in enumerate(neighbours):
    for j in near:
        if j != i:
            w = weight(dist(i, j))
            if w > 0.1:
                score[i] += multiplicity[j] * w
                score[j] += multiplicity[i] * w
order = sorted(range(len(position)), key=lambda i: -score[i])
assigned = set()
merged = []
for s in order:
    if s in assigned:
        continue
    members = [j for j in neighbours[s] if dist(j, s) < reach and (dist(j, s) == 0 or weight(dist(j, s)) > 0.1)]
    assigned.update(members)
    m = multiplicity[members]
    merged.append((position[members] * (m / m.sum())[:, None]).sum(axis=0))

points.tofile(os.path.join(folder, "points.f32"))
np.array([radius], dtype=np.float32).tofile(os.path.join(folder, "radius.f32"))
np.array(merged, dtype=np.float32).tofile(os.path.join(folder, "merged.f32"))
print(len(points), "points,", len(unique), "unique,", len(merged), "cells")
