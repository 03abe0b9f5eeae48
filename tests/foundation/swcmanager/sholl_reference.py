"""The Sholl table of a tracing by the shell rule, in numpy's single precision.

Input: argv[1] an SWC file, argv[2] the id of the origin, argv[3] the shell spacing,
argv[4] the units; output: argv[5] gets the CSV text. Distances are float32 (the squares
summed x, y, z), shell numbers ceil(distance * (1 / spacing)), the length a double sum of
float32 edge lengths in file order; only the origin's connected component counts."""
import sys

import numpy
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import connected_components

f32 = numpy.float32
rows = numpy.loadtxt(sys.argv[1], ndmin=2, comments="#")
origin_id = int(sys.argv[2])
spacing = f32(float(sys.argv[3]))
units = sys.argv[4]

ids = rows[:, 0].astype(numpy.int64)
place = {int(i): k for k, i in enumerate(ids)}
xyz = rows[:, 2:5].astype(f32)
edges = [(place[int(p)], k) for k, p in enumerate(rows[:, 6].astype(numpy.int64)) if p != -1]
n = len(ids)
matrix = coo_matrix((numpy.ones(len(edges)), ([e[0] for e in edges], [e[1] for e in edges])),
                    shape=(n, n))
_, component = connected_components(matrix, directed=False)


def distance(a, b):
    d = xyz[a] - xyz[b]
    return numpy.sqrt(f32(f32(d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]))


o = place[origin_id]
members = [k for k in range(n) if component[k] == component[o]]
largest = max(distance(k, o) for k in members)
shells = int(numpy.ceil(f32(largest / spacing)))
if shells > 125:
    spacing, shells = f32(0), 0

counts = [0] * (shells + 1)
total = 0
length = 0.0
inverse = f32(f32(1) / spacing) if spacing > 0 else None
for parent, child in edges:
    if component[parent] != component[o]:
        continue
    length += float(distance(parent, child))
    if not shells:
        continue
    a = int(numpy.ceil(f32(distance(o, parent) * inverse)))
    b = int(numpy.ceil(f32(distance(o, child) * inverse)))
    for s in range(max(min(a, b), 1), max(a, b)):
        counts[s] += 1
        total += 1

text = "# Dendrite Length: %f%s\r\n" % (length, units)
text += "# Total Intersections: %d\r\n" % total
text += "Sphere Number, Radius (%s), Intersection Count\r\n" % (units or "units")
for s in range(1, shells + 1):
    text += "%d, %.2f, %d\r\n" % (s, float(f32(s) * spacing), counts[s])
with open(sys.argv[5], "w", newline="") as out:
    out.write(text)
