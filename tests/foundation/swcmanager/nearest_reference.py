"""The two nearest points of each query by scipy's cKDTree.

Input: argv[1] holds the points, argv[2] the queries, one "x y z" per line; output
(argv[3]): per query "index distance second_distance"."""
import sys

import numpy
from scipy.spatial import cKDTree

points = numpy.loadtxt(sys.argv[1], ndmin=2)
queries = numpy.loadtxt(sys.argv[2], ndmin=2)
distances, indices = cKDTree(points).query(queries, k=2)
with open(sys.argv[3], "w") as out:
    for d, i in zip(distances, indices):
        out.write("%d %.9g %.9g\n" % (i[0], d[0], d[1]))
