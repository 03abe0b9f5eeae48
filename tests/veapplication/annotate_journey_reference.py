"""The references of the annotating journey: NumPy's statistics of the masks inside a box
against the engine's CSV (read with the csv module), and the engine's SWC export parsed as
plain text against the nodes the hands placed. Prints "stats: ok" and "swc: ok" when they
agree, the differences otherwise.

    python3 annotate_journey_reference.py folder side xmin ymin zmin xmax ymax zmax

The folder holds volume.raw (uint8) and mask.raw (uint16 little-endian), both side-cubed with
z slowest, stats.csv, the SWC files "skeleton*.swc" and nodes.txt (a line "x y z" per node in
the order placed, physical units from the volume's centre)."""
import csv
import glob
import os
import sys

import numpy as np


def box_voxels(low, high, side):
    """The voxels whose centres (i + 0.5 - side / 2) lie in [low, high], per axis."""
    centres = np.arange(side) + 0.5 - side / 2.0
    return [np.nonzero((centres >= low[a]) & (centres <= high[a]))[0] for a in range(3)]


def check_stats(folder, side, low, high):
    volume = np.fromfile(os.path.join(folder, "volume.raw"), dtype="u1").reshape(side, side, side)
    mask = np.fromfile(os.path.join(folder, "mask.raw"), dtype="<u2").reshape(side, side, side)
    xs, ys, zs = box_voxels(low, high, side)
    region = np.ix_(zs, ys, xs)
    image = volume[region].astype(np.float64)
    labels = mask[region]
    zz, yy, xx = np.indices(labels.shape, dtype=np.float64)
    centre = (np.array([len(xs), len(ys), len(zs)], np.float64) - 1.0) * 0.5
    expected = {}
    for value in np.unique(labels):
        inside = labels == value
        values = image[inside]
        row = [float(inside.sum())]
        row += [coordinate[inside].mean() - centre[axis]
                for axis, coordinate in enumerate((xx, yy, zz))]
        std = values.std(ddof=1) if values.size > 1 else 0.0
        row += [values.min(), values.max(), values.sum(), values.mean(), std]
        expected[int(value)] = row
    with open(os.path.join(folder, "stats.csv"), newline="", encoding="utf-8") as stream:
        rows = list(csv.reader(stream))[1:]
    problems = []
    got = {int(row[0]): [float(field) for field in row[1:]] for row in rows if row}
    if sorted(got) != sorted(expected):
        problems.append("masks %s, NumPy's %s" % (sorted(got), sorted(expected)))
    for value in sorted(set(got) & set(expected)):
        for index, (a, b) in enumerate(zip(got[value], expected[value])):
            if abs(a - b) > 1e-4 * max(1.0, abs(b)):
                problems.append("mask %d column %d: %g, NumPy %g" % (value, index + 1, a, b))
        if len(got[value]) != len(expected[value]):
            problems.append("mask %d: %d columns" % (value, len(got[value])))
    painted = int((labels != 0).sum())
    print("stats: %s (%d painted voxels in a box of %dx%dx%d)"
          % ("ok" if not problems and painted > 0 else "; ".join(problems) or "nothing painted",
             painted, len(xs), len(ys), len(zs)))


def check_swc(folder):
    with open(os.path.join(folder, "nodes.txt"), encoding="utf-8") as stream:
        placed = [[float(v) for v in line.split()] for line in stream if line.strip()]
    rows = []
    files = sorted(glob.glob(os.path.join(folder, "skeleton*.swc")))
    for path in files:
        with open(path, encoding="utf-8") as stream:
            for line in stream:
                line = line.strip()
                if line and not line.startswith("#"):
                    fields = line.split()
                    rows.append((int(fields[0]), [float(v) for v in fields[2:5]],
                                 float(fields[5]), int(fields[6])))
    problems = []
    if len(files) != 1 or len(rows) != len(placed):
        problems.append("%d files, %d rows for %d nodes" % (len(files), len(rows), len(placed)))
    number = {}
    for n, position, radius, parent in rows:
        near = [k for k, p in enumerate(placed)
                if max(abs(a - b) for a, b in zip(p, position)) < 1e-3]
        if len(near) != 1 or not radius > 0.0:
            problems.append("row %d at %s radius %g matches nodes %s" % (n, position, radius, near))
        else:
            number[n] = near[0]
    # A chain in the placed order: every node's parent is a neighbour in that order, one root.
    roots = [n for n, _, _, parent in rows if parent == -1]
    links = sorted(tuple(sorted((number.get(n), number.get(parent))))
                   for n, _, _, parent in rows if parent != -1)
    if len(roots) != 1 or links != [(k, k + 1) for k in range(len(placed) - 1)]:
        problems.append("roots %s, links %s" % (roots, links))
    print("swc: %s" % ("ok" if not problems else "; ".join(problems)))


def main():
    folder, side = sys.argv[1], int(sys.argv[2])
    low = [float(v) for v in sys.argv[3:6]]
    high = [float(v) for v in sys.argv[6:9]]
    check_stats(folder, side, low, high)
    check_swc(folder)


if __name__ == "__main__":
    main()
