"""Writes a small table of well separated rows as "cells.csv" and, in "pixels.txt", where
each row's point must appear: its first three columns scaled to 0..1 (the plot's unit
cube), carried by the plot's frame (scale 0.3, corner at (-0.15, -0.15, -0.6)), then
projected by a camera at the origin looking down -z with a 90 degree view onto 128 x 128
pixels: pixel = (x / -z + 1) * 64, rows counted from the bottom."""
import sys

import numpy

folder = sys.argv[1]
rows = numpy.array([[1.0, 10.0, 3.0, 0.0],
                    [4.0, 50.0, 1.0, 1.0],
                    [7.0, 20.0, 9.0, 2.0],
                    [2.0, 90.0, 7.0, 3.0],
                    [9.0, 70.0, 5.0, 4.0],
                    [5.5, 35.0, 2.0, 5.0]])
with open(folder + "/cells.csv", "w") as out:
    out.write("width,height,depth,order\n")
    for row in rows:
        out.write(",".join("%g" % v for v in row) + "\n")
axes = rows[:, :3]
unit = (axes - axes.min(axis=0)) / numpy.ptp(axes, axis=0)
frame = numpy.array([[0.3, 0, 0, -0.15], [0, 0.3, 0, -0.15], [0, 0, 0.3, -0.6], [0, 0, 0, 1]])
world = (frame @ numpy.c_[unit, numpy.ones(len(unit))].T).T[:, :3]
pixels = (world[:, :2] / -world[:, 2:3] + 1.0) * 64.0
numpy.savetxt(folder + "/pixels.txt", pixels)
