"""Neuron skeletons from a host: SWC text read and written by the engine against
numpy.loadtxt on the real tracings Debian ships (python3-bmtk)."""
import glob
import os
import unittest

import numpy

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


if __name__ == "__main__":
    unittest.main()
