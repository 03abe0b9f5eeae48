"""Neuron skeletons from a host: SWC text read and written by the engine against
numpy.loadtxt on the real tracings Debian ships (python3-bmtk); a skeleton edited in a
metadata store, its nearest points against scipy's cKDTree and its records read back
byte by byte with plyvel."""
import glob
import os
import random
import struct
import unittest

import numpy
import plyvel
from scipy.spatial import cKDTree

import dorvask
from bindingtest import BindingTest

MORPHOLOGIES = "/usr/lib/python3/dist-packages/bmtk/utils/scripts/bionet/morphologies"
TRACINGS = sorted(glob.glob(os.path.join(MORPHOLOGIES, "*.swc")))


def graph_columns(graph):
    """The graph as loadtxt's seven columns: id, type, x, y, z, radius, parent."""
    parents = {e.idChild: e.idParent for e in graph.edges}
    return numpy.array([(v.id, v.type, v.x, v.y, v.z, v.radius, parents.get(v.id, -1))
                        for v in graph.vertices])


@unittest.skipUnless(TRACINGS, "python3-bmtk's tracings are missing")
class SWCTextTest(BindingTest):
    def test_tracings_read_as_numpy_reads_them(self):
        for path in TRACINGS:
            with self.subTest(os.path.basename(path)):
                expected = numpy.loadtxt(path, comments="#")
                parser = dorvask.Parser()
                graph = dorvask.Graph()
                self.assertTrue(parser.ReadSWCFromFile(path, graph), parser.GetErrorMessage())
                got = graph_columns(graph)
                self.assertEqual(got.shape, expected.shape)
                for column in (0, 1, 2, 3, 4, 6):
                    numpy.testing.assert_array_equal(got[:, column], expected[:, column])
                numpy.testing.assert_array_equal(got[:, 5].astype(numpy.float32),
                                                 expected[:, 5].astype(numpy.float32))
                self.assertEqual(list(graph.GetRootIDs()),
                                 [int(i) for i in expected[expected[:, 6] == -1, 0]])
                with open(path) as text:
                    comments = [line.rstrip("\n")[1:] for line in text if line.startswith("#")]
                self.assertEqual(list(graph.meta), comments)

    def test_written_text_reads_back_in_numpy(self):
        for path in TRACINGS:
            with self.subTest(os.path.basename(path)):
                graph = dorvask.Graph()
                self.assertTrue(dorvask.Parser().ReadSWCFromFile(path, graph))
                generator = dorvask.Generator()
                out = os.path.join(self.folder, os.path.basename(path))
                self.assertTrue(generator.WriteToFile(out, graph))
                self.assertEqual(generator.GetErrorMessage(), "")
                with open(out) as written:
                    self.assertEqual(written.read(), generator.Write(graph))
                expected = numpy.loadtxt(path, comments="#")
                got = numpy.loadtxt(out, comments="#")
                numpy.testing.assert_array_equal(got[:, [0, 1, 2, 3, 4, 6]],
                                                 expected[:, [0, 1, 2, 3, 4, 6]])
                numpy.testing.assert_array_equal(got[:, 5].astype(numpy.float32),
                                                 expected[:, 5].astype(numpy.float32))

    def test_records_and_errors_reach_the_host(self):
        graph = dorvask.Graph()
        graph.vertices.append(dorvask.Vertex(1, 1, 0.5, 1.5, 2.5, 3.0))
        graph.vertices.append(dorvask.Vertex(2, 3, 1.0, 1.0, 1.0, 0.5))
        graph.edges.append(dorvask.Edge(1, 2))
        graph.edges.append(dorvask.Edge(2, 1))
        generator = dorvask.Generator()
        self.assertEqual(generator.Write(graph), " 1 1 0.5 1.5 2.5 3 -1\n 2 3 1 1 1 0.5 1\n")
        self.assertEqual(generator.GetErrorMessage(), "Loop detected!\n")

        parser = dorvask.Parser()
        self.assertFalse(parser.ReadSWC("1 1 0 0 0 1\n-1\n", graph))
        self.assertIn("wrong parent", parser.GetErrorMessage())
        self.assertEqual(len(graph.vertices), 0)
        self.assertFalse(parser.ReadSWCFromFile(os.path.join(self.folder, "none.swc"), graph))
        self.assertIn("Error: Can not open file: ", parser.GetErrorMessage())


def read_store(folder, prefix):
    """Every record under the prefix, read by LevelDB's own Python binding."""
    peer = plyvel.DB(folder)
    try:
        return dict(peer.iterator(prefix=prefix))
    finally:
        peer.close()


class SWCManagerTest(BindingTest):
    def setUp(self):
        super().setUp()
        for name in ("demoMode", "loopControl", "componentColoring"):
            dorvask.ConfigManager.SetBoolVariable(name, False)
        self.store = os.path.join(self.folder, "meta")

    def test_edits_are_stored_as_records_a_peer_reads_back(self):
        db = dorvask.DBAccessor.Open(self.store, True)
        db.SetVec3Value("voxelSize", (2.0, 4.0, 1.0))
        skeleton = dorvask.SWCManager()
        skeleton.InjectDB(db)
        a = skeleton.InsertPoint((2.0, 4.0, 6.0), 1.75, 1)
        b = skeleton.InsertPoint((4.0, 8.0, 6.0), 0.5, 3)
        c = skeleton.InsertPoint((6.0, 8.0, 9.0), 0.5, 3)
        self.assertEqual((a, b, c), (0, 1, 2))
        self.assertTrue(skeleton.InsertEdge(b, a))
        self.assertTrue(skeleton.InsertEdge(c, b))
        self.assertFalse(skeleton.InsertEdge(c, 99))
        self.assertTrue(skeleton.UpdateType(c, 2))
        self.assertTrue(skeleton.UpdatePosition(c, (8.0, 8.0, 9.0)))
        skeleton.DeletePoint(b)
        self.assertEqual(skeleton.GetVertex(b).radius, numpy.float32(0.000001))
        moved = skeleton.GetVertex(c)
        self.assertEqual(tuple(moved.position), (8.0, 8.0, 9.0))
        self.assertNotEqual(tuple(skeleton.GetColorByComponent(a)),
                            tuple(skeleton.GetColorByComponent(c)))
        db.Close()

        mean = numpy.float32(numpy.float32(7.0) * numpy.float32(0.33333334))
        records = read_store(self.store, b"default::")
        self.assertEqual(sorted(records), [b"default::swcVertices::0", b"default::swcVertices::2"])
        expected = {0: (0, 1.0, 1.0, 6.0, numpy.float32(1.75) / mean, 1, 1),
                    2: (2, 4.0, 2.0, 9.0, numpy.float32(0.5) / mean, 1, 2)}
        for vid, (i, x, y, z, radius, visited, kind) in expected.items():
            value = records[b"default::swcVertices::%d" % vid]
            self.assertEqual(len(value), 41)
            self.assertEqual(value, struct.pack("<qdddfBi", i, x, y, z, numpy.float32(radius),
                                                visited, kind))

    def test_edge_records_and_a_reload(self):
        db = dorvask.DBAccessor.Open(self.store, True)
        skeleton = dorvask.SWCManager()
        skeleton.InjectDB(db)
        ids = [skeleton.InsertPoint((float(i), 0.0, 0.0), 1.0, 3) for i in range(4)]
        for child, parent in ((1, 0), (2, 1), (3, 1)):
            self.assertTrue(skeleton.InsertEdge(ids[child], ids[parent]))
        db.Close()
        edges = read_store(self.store, b"default::edge::")
        self.assertEqual(edges, {b"default::edge::%d-%d" % (p, c): struct.pack("<qq", p, c)
                                 for c, p in ((1, 0), (2, 1), (3, 1))})
        db = dorvask.DBAccessor.Open(self.store, True)
        again = dorvask.SWCManager()
        again.InjectDB(db)
        self.assertEqual(again.GetVertex(3).radius, 1.0)
        self.assertEqual(again.GetVisitedCount(), 0)
        self.assertEqual(again.GetContractedNodeCount(), 0)

    def test_nearest_points_are_ckdtrees(self):
        dorvask.ConfigManager.SetBoolVariable("demoMode", True)
        skeleton = dorvask.SWCManager()
        transform = dorvask.mat4()
        skeleton.SetTransform(transform)
        rng = random.Random(5)
        points = numpy.array([[rng.uniform(-5, 5) for _ in range(3)] for _ in range(500)],
                             dtype=numpy.float32)
        for p in points:
            skeleton.InsertPoint(tuple(float(v) for v in p), 0.5, 3)
        tree = cKDTree(points)
        for _ in range(100):
            q = numpy.array([rng.uniform(-6, 6) for _ in range(3)], dtype=numpy.float32)
            (d1, d2), (i1, _) = tree.query(q, k=2)
            found = skeleton.GetNearestPoint(tuple(float(v) for v in q))
            if d2 - d1 > 1e-3:
                self.assertEqual(found.id, i1)
            numpy.testing.assert_allclose(tuple(found.position), points[found.id])
        self.assertEqual(dorvask.SWCManager().GetNearestPoint((0, 0, 0)).id, -1)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
