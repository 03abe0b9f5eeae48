"""Assisted tracing, Sholl analysis and proof-reading from a host: helper nodes handed as
lists, the helper graph against scipy's cKDTree pairs, searches and traces committed into
the skeleton, the Sholl table the analysis writes, and the shortest-arc rotation."""
import glob
import os
import random

import numpy
from scipy.spatial import cKDTree

import dorvask
from bindingtest import BindingTest


class TracingTest(BindingTest):
    def setUp(self):
        super().setUp()
        for name in ("loopControl", "componentColoring"):
            dorvask.ConfigManager.SetBoolVariable(name, False)
        dorvask.ConfigManager.SetBoolVariable("demoMode", True)
        self.home = os.environ.get("HOME")
        os.environ["HOME"] = self.folder

    def tearDown(self):
        if self.home is None:
            del os.environ["HOME"]
        else:
            os.environ["HOME"] = self.home
        super().tearDown()

    def test_the_helper_graph_joins_ckdtrees_pairs_and_traces_commit(self):
        rng = random.Random(4)
        nodes = [[rng.uniform(0, 30) for _ in range(3)] for _ in range(400)]
        skeleton = dorvask.SWCManager()
        skeleton.SetHelperNodes(nodes)
        self.assertEqual(skeleton.GetHelperNodeCount(), 400)
        self.assertEqual(skeleton.GetHelperNodeIndex(nodes[17]), 17)
        self.assertEqual(skeleton.GetHelperNodeIndex([1e9, 0, 0]), 400)
        skeleton.SetHelperGraphRadius(4.0)
        pairs = cKDTree(numpy.array(nodes)).query_pairs(4.0)
        self.assertEqual(skeleton.RecalculateHelperGraph(), 2 * len(pairs))
        self.assertEqual(skeleton.GetNumberOfNodesCalculated(), 400)

        # A search along an edge of the graph, committed as a chain of two vertices.
        i, j = sorted(pairs)[0]
        self.assertTrue(skeleton.ComputeShortestPath([i, j], False))
        self.assertFalse(skeleton.IsTempTraceEmpty())
        skeleton.UndoTempTrace()
        self.assertTrue(skeleton.IsTempTraceEmpty())
        self.assertTrue(skeleton.ComputeShortestPath([i, j], False))
        skeleton.TempTracingToSWC(3)
        self.assertTrue(skeleton.IsTempTraceEmpty())
        for k, index in enumerate((i, j)):
            vertex = skeleton.GetVertex(k)
            numpy.testing.assert_allclose(tuple(vertex.position), nodes[index], rtol=1e-6)

        # Refused input: no path, nothing traced.
        self.assertFalse(skeleton.ComputeShortestPath([i], True))
        self.assertFalse(skeleton.ComputeShortestPath([i, 9999], True))
        self.assertIn("does not exist", self.log.text())
        skeleton.SetIsDirectLinkingEnabled(True)
        self.assertTrue(skeleton.GetIsDirectLinkingEnabled())
        self.assertFalse(skeleton.ComputeShortestPath([i, j], False))
        skeleton.ClearHelperGraph()
        self.assertEqual(skeleton.GetHelperNodeCount(), 0)
        self.assertTrue(skeleton.IsTempTraceEmpty())

    def test_the_sholl_table_of_a_straight_skeleton(self):
        skeleton = dorvask.SWCManager()
        ids = [skeleton.InsertPoint((x, 0.0, 0.0), 1.0, 3) for x in (0.0, 15.0, 25.0)]
        for child, parent in ((1, 0), (2, 1)):
            self.assertTrue(skeleton.InsertEdge(ids[child], ids[parent]))
        skeleton.SetShollOrigin(ids[0])
        self.assertEqual(skeleton.GetShollOrigin().id, ids[0])
        skeleton.SetShollRadius(10.0)
        skeleton.ComputeShollAnalysis("um", None)
        tables = glob.glob(os.path.join(self.folder, "Documents", "*", "sholl_*.csv"))
        self.assertEqual(len(tables), 1)
        with open(tables[0], "rb") as table:
            self.assertEqual(table.read(),
                             b"# Dendrite Length: 25.000000um\r\n"
                             b"# Total Intersections: 2\r\n"
                             b"Sphere Number, Radius (um), Intersection Count\r\n"
                             b"1, 10.00, 1\r\n2, 20.00, 1\r\n3, 30.00, 0\r\n")

    def test_proofreading_is_off_in_the_standard_build(self):
        skeleton = dorvask.SWCManager()
        a = skeleton.InsertPoint((0.0, 0.0, 0.0), 1.0, 3)
        skeleton.InsertEdge(skeleton.InsertPoint((1.0, 0.0, 0.0), 1.0, 3), a)
        self.assertFalse(skeleton.GetProofreadingMode())
        self.assertEqual(skeleton.GetContractedNodeCount(), 0)
        self.assertFalse(skeleton.IsReady(a))
        self.assertTrue(skeleton.IsLeaf(a))
        self.assertFalse(skeleton.UndoLastVisit(None))
        self.assertFalse(skeleton.ReadJSON(None))

    def test_the_shortest_arc_rotation(self):
        q = dorvask.RotationBetweenVectors((1.0, 0.0, 0.0), (0.0, 1.0, 0.0))
        numpy.testing.assert_allclose((q.x, q.y, q.z, q.w), (0, 0, 0.7071068, 0.7071068),
                                      atol=1e-7)
        half = dorvask.RotationBetweenVectors((0.0, 0.0, 1.0), (0.0, 0.0, -1.0))
        self.assertTrue(all(numpy.isfinite((half.x, half.y, half.z, half.w))))
        self.assertAlmostEqual(half.w, 0.0)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
