"""Skeleton files from a host: the real tracings Debian ships (python3-bmtk) imported into a
project's store and exported again as SWC, CSV, position and neighbour tables and HOC, each
compared with numpy and a Python writer; every HOC export loaded in NEURON's nrniv, which
must find the skeleton's sections, points and length; Vaa3D rows against numpy's single
precision; bad input refused with its reason while the project keeps its skeleton."""
import glob
import os
import re
import struct
import subprocess
import unittest

import numpy

import dorvask
from bindingtest import BindingTest

MORPHOLOGIES = "/usr/lib/python3/dist-packages/bmtk/utils/scripts/bionet/morphologies"
TRACINGS = sorted(glob.glob(os.path.join(MORPHOLOGIES, "*.swc")))
NRNIV = "/usr/bin/nrniv"
SWC_TYPES = "0:undefined;1:soma;2:axon;3:dendrite;4:apical dendrite;5:fork point;6:end point;7:custom"

NEURON_DRIVER = """load_file("%s")
objref sr
forall {
    sr = new SectionRef()
    printf("SECTION %%s %%d %%.17g", secname(), n3d(), L)
    if (sr.has_parent()) {
        sr.parent { printf(" %%s", secname()) }
    } else {
        printf(" -")
    }
    for i = 0, n3d() - 1 {
        printf(" %%.9g %%.9g %%.9g %%.9g", x3d(i), y3d(i), z3d(i), diam3d(i))
    }
    printf("\\n")
}
printf("LOADED\\n")
quit()
"""


def load_in_neuron(hoc, folder):
    """NEURON's sections of the file: name -> (points, length, parent, coordinates)."""
    driver = os.path.join(folder, "driver.hoc")
    with open(driver, "w") as out:
        out.write(NEURON_DRIVER % hoc)
    run = subprocess.run([NRNIV, "-nobanner", driver], cwd=folder, capture_output=True,
                         text=True, timeout=300, stdin=subprocess.DEVNULL)
    assert run.returncode == 0 and "LOADED" in run.stdout and "error" not in run.stdout + run.stderr, \
        run.stdout[-2000:] + run.stderr[-2000:]
    sections = {}
    for line in run.stdout.splitlines():
        if not line.startswith("SECTION "):
            continue
        fields = line.split()
        values = numpy.array([float(v) for v in fields[5:]]).reshape(-1, 4)
        sections[fields[1]] = (int(fields[2]), float(fields[3]), None if fields[4] == "-" else fields[4],
                               values)
    return sections


def rows_of(path):
    """numpy's rows of an SWC file: id, type, x, y, z, radius, parent."""
    return numpy.loadtxt(path, comments="#", ndmin=2)


def coordinate_edges(rows):
    """Each parent link as the pair of its points' (x, y, z) in single precision."""
    place = {int(r[0]): tuple(numpy.float32(r[2:5])) for r in rows}
    return {frozenset((place[int(r[0])], place[int(r[6])])) for r in rows if r[6] != -1}


def position(skeleton, vertex_id):
    """A vertex's scene position (the lookup's record kept while its field is read)."""
    found = skeleton.GetVertex(vertex_id)
    return tuple(found.position)


def stored_vertex(db, vertex_id, experiment="default"):
    """The 41-byte record: id, x, y, z, radius, visited, type."""
    value = db.GetRawValue("%s::swcVertices::%d" % (experiment, vertex_id))
    return struct.unpack("<qdddfBi", value) if value else None


class Boxes(dorvask.MessageBoxHandler):
    """Answers every box with Cancel, which an assertion takes as going on."""

    def __init__(self):
        super().__init__()
        self.shown = []

    def Show(self, text, caption, box_type, captions):
        self.shown.append((text, caption))
        return 2  # IDCANCEL


class SkeletonProjectTest(BindingTest):
    """A project of one empty block of 64^3 voxels to hold skeletons, and the shipped type
    names in settings of the test's own."""

    def setUp(self):
        super().setUp()
        dorvask.SetSettingsFolder(self.folder)
        dorvask.ConfigManager.SetStringVariable("swcTypes", SWC_TYPES)

    def make_project(self, name="cells"):
        project = dorvask.CreateProject(self.folder, name, False)
        project.Init(dorvask.UINT8, dorvask.SingleChannel, (64, 64, 64), 1, 0)
        self.assertTrue(project.AddBlock(dorvask.Raster.ConstructEmpty(dorvask.Raster.R8, (64, 64, 64)),
                                         0, 0, dorvask.MemoryReservation(), False))
        project.Wait()
        project.FinilizeConversion()
        path = project.GetPathToVegFile()
        project.Close()
        project = dorvask.OpenProject(path)
        self.assertTrue(project.GetDBAccessor().IsOpen())
        return project

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data if isinstance(data, bytes) else data.encode())
        return self.path(name)


@unittest.skipUnless(TRACINGS, "python3-bmtk's tracings are missing")
class TracingFilesTest(SkeletonProjectTest):
    def test_tracings_come_back_from_every_export(self):
        project = self.make_project()
        self.assertTrue(project.ImportSkeletonSWC("default", TRACINGS))
        self.assertTrue(project.ExportSkeletonSWC("default", self.path("out.swc")))
        self.assertTrue(project.ExportSkeletonCSV("default", self.path("out.csv")))
        self.assertFalse(os.path.exists(self.path("out%05d.swc" % len(TRACINGS))))
        for index, tracing in enumerate(TRACINGS):
            with self.subTest(os.path.basename(tracing)):
                expected = rows_of(tracing)
                exported = self.path("out%05d.swc" % index)
                got = rows_of(exported)
                self.assertEqual(got.shape, expected.shape)
                # The same points in single precision, the same parent links between them.
                key = lambda rows: sorted(map(tuple, numpy.float32(rows[:, [1, 2, 3, 4, 5]])))
                self.assertEqual(key(got), key(expected))
                self.assertEqual(coordinate_edges(got), coordinate_edges(expected))
                # Rows numbered from 1, each after the row it hangs from.
                numpy.testing.assert_array_equal(got[:, 0], numpy.arange(1, len(got) + 1))
                self.assertTrue(numpy.all((got[1:, 6] >= 1) & (got[1:, 6] < got[1:, 0])))
                self.assertEqual(got[0, 6], -1)
                with open(exported) as text:
                    head = text.read().split("#|\n\n")[0]
                self.assertIn("#|    Project = cells\n", head)
                self.assertIn("#|    4 = apical dendrite\n", head)
                # The CSV export is the same rows as a Python writer puts them.
                python = "id,type,x,y,z,radius,parent_id\n" + "".join(
                    "%d,%d,%.15g,%.15g,%.15g,%.7g,%d\n" % (r[0], r[1], r[2], r[3], r[4], r[5], r[6])
                    for r in got)
                with open(self.path("out (%d).csv" % index)) as csv:
                    self.assertEqual(csv.read(), python)

    def test_position_and_neighbour_tables_match_a_python_writer(self):
        project = self.make_project()
        self.assertTrue(project.ImportSkeletonSWC("default", TRACINGS[:2]))
        self.assertTrue(project.ExportAdjacencyListCSV("default", self.path("tables.csv")))
        # The stored skeleton: the second file's ids follow the first's.
        vertices, edges, offset = [], [], 0
        for tracing in TRACINGS[:2]:
            rows = rows_of(tracing)
            for r in rows:
                vertices.append((int(r[0]) + offset, r))
                if r[6] != -1:
                    edges.append((int(r[6]) + offset, int(r[0]) + offset))
            offset = max(v for v, _ in vertices)
        positions = "ID, X, Y, Z, Radius, Type\n" + "".join(
            "%d, %.4f, %.4f, %.4f, %.4f, %d\n" % ((i + 1,) + tuple(float(numpy.float32(c)) for c in r[2:6])
                                                   + (r[1],))
            for i, r in sorted(vertices, key=lambda v: v[0]))
        with open(self.path("tables_positions.csv")) as text:
            self.assertEqual(text.read(), positions)
        # Neighbours in the order the store lists the edges: by key, byte by byte.
        neighbours = {i: [] for i, _ in vertices}
        for parent, child in sorted(edges, key=lambda e: ("%d-%d" % e).encode()):
            neighbours[parent].append(child)
            neighbours[child].append(parent)
        adjacency = "Node ID, Adjacent Node IDs\n" + "".join(
            "%d%s\n" % (i + 1, "".join(", %d" % (n + 1) for n in neighbours[i])) for i in sorted(neighbours))
        with open(self.path("tables_adjacency.csv")) as text:
            self.assertEqual(text.read(), adjacency)

    @unittest.skipUnless(os.path.exists(NRNIV), "NEURON's nrniv is missing (Debian's neuron)")
    def test_hoc_exports_load_in_neuron_with_the_skeletons_sections_points_and_length(self):
        for tracing in TRACINGS:
            with self.subTest(os.path.basename(tracing)):
                project = self.make_project(os.path.basename(tracing)[:-4])
                self.assertTrue(project.ImportSkeletonSWC("default", [tracing]))
                hoc = self.path("cell.hoc")
                self.assertTrue(project.ExportSkeletonHOC("default", hoc))
                with open(hoc, newline="") as text:
                    written = text.read()
                sections = load_in_neuron(hoc, self.folder)
                count = int(re.search(r"create sections\[(\d+)\]\r\n", written).group(1))
                self.assertEqual(len(sections), count)
                blocks = re.findall(r"sections\[(\d+)\] \{\r\n(.*?)\}\r\n", written, re.S)
                self.assertEqual(len(blocks), count)
                for index, block in blocks:
                    self.assertEqual(sections["sections[%s]" % index][0], block.count("pt3dadd("))
                rows = rows_of(tracing)
                points = numpy.float32(rows[:, 2:5]).astype(numpy.float64)
                place = {int(r[0]): i for i, r in enumerate(rows)}
                links = [(place[int(r[6])], i) for i, r in enumerate(rows) if r[6] != -1]
                length = sum(numpy.linalg.norm(points[a] - points[b]) for a, b in links)
                total = sum(s[1] for s in sections.values())
                self.assertAlmostEqual(total, length, delta=length * 1e-6)
                # Consecutive 3-D points are exactly the tracing's parent links, and every
                # child starts where its parent ends.
                got = set()
                for name, (n, _, parent, coordinates) in sections.items():
                    self.assertEqual(len(coordinates), n)
                    for a, b in zip(coordinates[:-1], coordinates[1:]):
                        got.add(frozenset((tuple(numpy.float32(a[:3])), tuple(numpy.float32(b[:3])))))
                    if parent:
                        numpy.testing.assert_array_equal(coordinates[0], sections[parent][3][-1])
                self.assertEqual(got, coordinate_edges(rows))
                # NEURON's diameters are twice the radii.
                diameters = {tuple(numpy.float32(c[:3])): numpy.float32(c[3])
                             for s in sections.values() for c in s[3]}
                for r in rows:
                    self.assertEqual(diameters[tuple(numpy.float32(r[2:5]))], numpy.float32(2 * numpy.float32(r[5])))
                # Read back, the file is the same tree.
                self.assertTrue(project.ImportSkeletonHOC("default", [hoc]))
                self.assertTrue(project.ExportSkeletonSWC("default", self.path("again.swc")))
                again = rows_of(self.path("again00000.swc"))
                self.assertEqual(len(again), len(rows))
                self.assertEqual(coordinate_edges(again), coordinate_edges(rows))
                project.Close()


class SkeletonImportTest(SkeletonProjectTest):
    def test_vaa3d_rows_in_single_precision(self):
        project = self.make_project()
        db = project.GetDBAccessor()
        table = [  # voxel size, extent, (x, y, z, radius)
            ((2, 2, 2), (100, 100, 10), (100, 40, 4, 3)),
            ((1, 1, 1), (64, 64, 64), (0, 0, 0, 1)),
            ((0.3, 0.7, 1.9), (513, 257, 31), (123.456, 78.9, 12.25, 0.4)),
            ((0.1, 0.1, 0.5), (1000, 1000, 100), (99.99, 0.01, 49.5, 2.5)),
        ]
        for size, extent, (x, y, z, r) in table:
            with self.subTest(size=size, extent=extent):
                db.SetVec3Value("voxelSize", size)
                swc = self.write("v.swc", "#v\n1 3 %r %r %r %r -1\n2 3 0 0 0 1 1\n" % (x, y, z, r))
                self.assertTrue(project.ImportSkeletonSWCFromVaa3D("default", swc, extent))
                f = numpy.float32
                v, e = f(size), f(extent)
                expected = (f(x) / v[0] - e[0] * f(0.5), e[1] * f(0.5) - f(y) / v[1], f(z) / v[2] - e[2] * f(0.5))
                mean = (v[0] + v[1] + v[2]) * f(0.33333334)
                stored = stored_vertex(db, 1)
                self.assertEqual(stored[1:4], tuple(float(c) for c in expected))
                self.assertEqual(numpy.float32(stored[4]), f(r) / mean)
                self.assertEqual(stored[6], 3)
                self.assertTrue(db.Exists("default::edge::1-2"))

    def test_bad_input_is_refused_with_its_reason_and_the_project_keeps_its_skeleton(self):
        project = self.make_project()
        db = project.GetDBAccessor()
        live = dorvask.SWCManager()
        live.InjectDB(db)
        good = self.write("good.swc", "1 1 1 2 3 1 -1\n2 3 4 5 6 0.5 1\n3 3 7 8 9 0.5 2\n")
        self.assertTrue(project.ImportSkeletonSWC("default", [good]))
        # The open project's manager shows the import.
        self.assertEqual(position(live, 3), (7, 8, 9))
        before = [stored_vertex(db, i) for i in range(1, 5)]
        os.mkfifo(self.path("pipe.swc"))
        cases = {
            "missing": (self.path("missing.swc"), "does not exist"),
            "empty": (self.write("empty.swc", ""), "no skeleton rows"),
            "truncated": (self.write("cut.swc", "1 1 0 0 0 1 -1\n2 3 1 1"), "line 2: a row needs 7 fields"),
            "binary": (self.write("bin.swc", bytes(range(256))), "not a text file"),
            "six columns": (self.write("six.swc", "1 1 0 0 0 -1\n"), "this one has 6"),
            "a table": (self.write("t.csv", "id,type,x,y,z,radius,parent\n1,1,0,0,0,1,-1\n"), "line 1:"),
            "words": (self.write("w.swc", "1 soma 0 0 0 1 -1\n"), "the type is not a number"),
            "a folder": (self.folder, "is not a file"),
            "a pipe": (self.path("pipe.swc"), "is not a file"),
            "a device": ("/dev/zero", "is not a file"),
        }
        for name, (path, reason) in cases.items():
            with self.subTest(name):
                self.log.texts.clear()
                self.assertFalse(project.ImportSkeletonSWC("default", [good, path]))
                self.assertIn(reason, self.log.text())
                self.assertIn("the project keeps its skeleton", self.log.text())
                self.assertFalse(project.ImportSkeletonSWCFromVaa3D("default", path, (10, 10, 10)))
                self.assertFalse(project.ImportSkeletonHOC("default", [path]))
                self.assertEqual([stored_vertex(db, i) for i in range(1, 5)], before)
                self.assertEqual(position(live, 3), (7, 8, 9))
        # A path with a zero byte, which the system would cut short to another file.
        self.log.texts.clear()
        self.assertFalse(project.ImportSkeletonSWC("default", [good + "\0.evil"]))
        self.assertIn("the path holds a zero byte", self.log.text())
        # An experiment the store lacks: the assertion, and nothing written.
        boxes = Boxes()
        dorvask.InstallMessageBoxHandler(boxes)
        try:
            self.assertFalse(project.ImportSkeletonSWC("no experiment", [good]))
        finally:
            dorvask.InstallMessageBoxHandler(None)
        self.assertIn("Specified dbAccessor directory does not exist", boxes.shown[0][0])
        self.assertEqual([stored_vertex(db, i) for i in range(1, 5)], before)

    def test_graphs_dizodeziru_neurons_and_voltages_from_the_host(self):
        project = self.make_project()
        graph = dorvask.Graph()
        graph.vertices.append(dorvask.Vertex(10, 3, 1.5, 2.5, 3.5, 0.5))
        graph.vertices.append(dorvask.Vertex(11, 3, 2.5, 2.5, 3.5, 0.5))
        graph.edges.append(dorvask.Edge(10, 11))
        self.assertTrue(project.ImportSWCGraph(graph))
        db = project.GetDBAccessor()
        self.assertEqual(stored_vertex(db, 11)[1:4], (2.5, 2.5, 3.5))
        frame = dorvask.GetSkeletonCoordinateFrame(project)
        self.assertEqual(tuple(frame.GetExtent()), (64, 64, 64))

        skeleton = dorvask.SWCManager()
        skeleton.InjectDB(db)
        self.assertEqual(skeleton.GetVertex(11).radius, 0.5)
        neurons = self.write("n.json", '{"neurons": [{"dendrite": [{"sampleNumber": 1, "parentNumber": -1,'
                                       ' "x": 5901, "y": 4002, "z": 6803}], "soma": {}}]}')
        self.assertTrue(skeleton.ImportDragAndDroppedDizodEziruJSON(neurons))
        self.assertEqual(position(skeleton, 1), (1, 2, 3))
        self.assertEqual(skeleton.GetVertex(1).radius, 14)
        self.assertEqual(skeleton.GetVertex(2).radius, 22)
        self.assertFalse(skeleton.ImportDragAndDroppedDizodEziruJSON(self.write("bad.json", "{")))
        self.assertEqual(skeleton.GetVertex(2).radius, 22)

        voltages = self.path("voltages")
        os.mkdir(voltages)
        self.write("voltages/4.txt", "-65.5\n-64\n")
        self.assertTrue(skeleton.ImportVoltageData(voltages))
        self.assertTrue(skeleton.HasVoltageData())
        self.assertFalse(skeleton.ImportVoltageData(self.path("none")))

        # The manager's own imports and exports take the same frame and lists of paths.
        swc = self.write("m.swc", "1 1 0 0 0 1 -1\n2 3 1 0 0 1 1\n")
        self.assertTrue(skeleton.IngestSWCs([swc, swc], "cells", frame))
        self.assertEqual(position(skeleton, 4), (1, 0, 0))
        self.assertTrue(skeleton.DumpHOC(self.path("m.hoc"), frame, "cells"))
        if os.path.exists(NRNIV):
            # Two trees of one unit each, as NEURON sees them.
            sections = load_in_neuron(self.path("m.hoc"), self.folder)
            with open(self.path("m.hoc"), newline="") as text:
                self.assertEqual(len(sections), text.read().count("{"))
            self.assertAlmostEqual(sum(s[1] for s in sections.values()), 2, places=5)
        self.assertTrue(skeleton.IngestHOCs([self.path("m.hoc")], "cells", frame))
        self.assertEqual(skeleton.GetVertex(0).radius, 1)
        self.assertLess(skeleton.GetVertex(4).radius, 1e-5)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
