"""The helper graph and its shortest paths by the peers: scipy's cKDTree and Dijkstra,
networkx's A*.

Input: argv[1] holds the helper nodes, one "x y z" per line; argv[2] the radius; argv[3]
the searches, one "start goal" per line. Output: argv[4] gets every pair within the
radius (boundary included) as "i j" with i < j, sorted; argv[5] per search
"cost path..." where cost is Dijkstra's ("inf" when the goal cannot be reached) and the
path networkx's A* from start to goal (nothing when unreachable)."""
import sys

import networkx
import numpy
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import dijkstra
from scipy.spatial import cKDTree

nodes = numpy.loadtxt(sys.argv[1], ndmin=2)
radius = float(sys.argv[2])
searches = numpy.loadtxt(sys.argv[3], ndmin=2, dtype=numpy.int64)

pairs = sorted(cKDTree(nodes).query_pairs(radius))
with open(sys.argv[4], "w") as out:
    for i, j in pairs:
        out.write("%d %d\n" % (i, j))

n = len(nodes)
graph = networkx.Graph()
graph.add_nodes_from(range(n))
rows, cols, weights = [], [], []
for i, j in pairs:
    w = float(numpy.sqrt(((nodes[i] - nodes[j]) ** 2).sum()))
    graph.add_edge(i, j, weight=w)
    rows.append(i)
    cols.append(j)
    weights.append(w)
matrix = coo_matrix((weights, (rows, cols)), shape=(n, n)).tocsr()


def distance_to(goal):
    return lambda v, _: float(numpy.sqrt(((nodes[v] - nodes[goal]) ** 2).sum()))


with open(sys.argv[5], "w") as out:
    for start, goal in searches:
        cost = dijkstra(matrix, directed=False, indices=int(start))[int(goal)]
        if numpy.isinf(cost):
            out.write("inf\n")
            continue
        path = networkx.astar_path(graph, int(start), int(goal), heuristic=distance_to(goal),
                                   weight="weight")
        out.write("%.17g %s\n" % (cost, " ".join(str(v) for v in path)))
