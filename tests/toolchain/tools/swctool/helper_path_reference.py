"""networkx's shortest path over a helper graph: nodes joined within a radius, weighed by
their distance.

Usage: helper_path_reference.py <nodes file, one "x y z" a line> <radius> <start> <goal>
Prints the path's node indices ("none" when the goal cannot be reached)."""
import sys

import networkx
import numpy

nodes = numpy.loadtxt(sys.argv[1], ndmin=2)
radius = float(sys.argv[2])
start, goal = int(sys.argv[3]), int(sys.argv[4])
graph = networkx.Graph()
graph.add_nodes_from(range(len(nodes)))
for i in range(len(nodes)):
    for j in range(i + 1, len(nodes)):
        d = float(numpy.sqrt(((nodes[i] - nodes[j]) ** 2).sum()))
        if d <= radius:
            graph.add_edge(i, j, weight=d)
try:
    print(" ".join(str(v) for v in networkx.shortest_path(graph, start, goal, weight="weight")))
except networkx.NetworkXNoPath:
    print("none")
