"""Connected components by networkx for each step of the skeleton edit sequences.

Input (argv[1]): blocks "step <name>", "v <ids...>", "e <parent child ...>"; output
(argv[2]): one line per step, "<name>:" and the components, each its sorted ids joined
by blanks, sorted and joined by "|"."""
import sys

import networkx

with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
    lines = source.read().split("\n")
    for at in range(0, len(lines) - 2, 3):
        name = lines[at].split(" ", 1)[1]
        graph = networkx.MultiGraph()
        graph.add_nodes_from(int(i) for i in lines[at + 1].split()[1:])
        ends = [int(i) for i in lines[at + 2].split()[1:]]
        graph.add_edges_from(zip(ends[0::2], ends[1::2]))
        parts = sorted(sorted(c) for c in networkx.connected_components(graph))
        out.write(name + ":" + "|".join(" ".join(map(str, c)) for c in parts) + "\n")
