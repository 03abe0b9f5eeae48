"""The picture of the example job with what users add to a volume: a skeleton at its true
radii, a mesh, a molecule, counting points and a measurement, each visible in its own
colour where the camera's matrices put it. The picture is taken the way
examples/render_project.py takes it (maximum projection, automatic window), right after
the project was opened and streamed."""
import gzip
import os
import sys
import time
import unittest

import numpy

import dorvask
from bindingtest import EngineTest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "examples"))
import render_project  # noqa: E402

SIZE = (480, 320)
DIMS = (64, 64, 64)
SKELETON_TYPE = 3
# A real structure of 644 atoms that Debian's python-biopython-doc ships.
MOLECULE = "/usr/share/doc/python-biopython-doc/Tests/PDB/1A8O.pdb.gz"


def molecule_file(folder):
    """The structure as a PDB file, and the centre of its atoms (Angstrom)."""
    path = os.path.join(folder, "1A8O.pdb")
    with gzip.open(MOLECULE) as source:
        text = source.read()
    with open(path, "wb") as out:
        out.write(text)
    atoms = [(float(line[30:38]), float(line[38:46]), float(line[46:54]))
             for line in text.decode().splitlines() if line.startswith("ATOM")]
    return path, tuple(numpy.mean(atoms, axis=0))


def matrix(m):
    return numpy.array([[m[c][r] for c in range(4)] for r in range(4)], numpy.float64)


def colour_direction(rgb):
    v = numpy.asarray(rgb, numpy.float64)
    return v / numpy.linalg.norm(v)


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
@unittest.skipUnless(os.path.isfile(MOLECULE), "python-biopython-doc's 1A8O.pdb.gz")
class AnnotationPictureTest(EngineTest):
    def make_project(self, unit=None, name="scene"):
        # A dim voxel block far from every annotation, so that the window has a volume.
        path = self.write_dim_block_project(name, DIMS)

        stored = dorvask.OpenProject(path)
        db = stored.GetDBAccessor()
        if unit is not None:
            db.SetStringValue("voxelUnit", unit)
        # A skeleton along x, high in the box, of radius 0.3 voxel (a fraction of a pixel).
        graph = dorvask.Graph()
        for i in range(9):
            graph.vertices.append(dorvask.Vertex(i + 1, SKELETON_TYPE, -20.0 + 5 * i, 0.0, 18.0,
                                                 0.3))
            if i:
                graph.edges.append(dorvask.Edge(i, i + 1))
        self.assertTrue(stored.ImportSWCGraph(graph))
        pdb, self.molecule_centre = molecule_file(self.folder)
        downloader = dorvask.MolecularDownloader()
        self.assertTrue(downloader.LoadPDB(pdb))
        self.assertTrue(stored.SetPDB("default", "1A8O", dorvask.mat4()))
        # A mesh cube of four voxels at voxel (48, 48, 32) from the box's corner.
        obj = os.path.join(self.folder, "cube.obj")
        with open(obj, "w") as out:
            for x in (46, 50):
                for y in (46, 50):
                    for z in (30, 34):
                        out.write("v %d %d %d\n" % (x, y, z))
            out.write("f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n")
        self.assertTrue(stored.ImportMeshFiles(dorvask.StringVector([obj]), False))
        deadline = time.time() + 60
        while stored.GetMeshIOPercentage() < 100.0 and time.time() < deadline:
            time.sleep(0.01)
        self.assertEqual(list(stored.GetMeshIOErrors()), [])
        counting = dorvask.CountingPointManager()
        counting.InjectDB(db)
        counting.InsertPoint((0.0, -16.0, 8.0), 3)
        counting.InsertPoint((26.0, -16.0, -12.0), 3)
        measuring = dorvask.MeasuringToolManager()
        measuring.InjectDB(db)
        measuring.AddDistanceMeasurement(
            dorvask.Vec3Vector([dorvask.vec3(4, 10, -24), dorvask.vec3(24, 10, -24)]), [])
        self.counting_colour = tuple(counting.GetColorByID(3))[:3]
        stored.Close()
        return path

    def project_to_pixel(self, core, world):
        camera = core.GetCamera()
        clip = matrix(camera.GetProjectionMatrix()) @ matrix(camera.GetViewProjectionMatrix()) \
            @ numpy.array([world.x, world.y, world.z, 1.0])
        ndc = clip[:3] / clip[3]
        # Bottom row first, as the picture is read back.
        return ((ndc[0] + 1.0) * 0.5 * SIZE[0], (ndc[1] + 1.0) * 0.5 * SIZE[1])

    def pixels_of(self, rgb, at, colour, reach=4):
        """The pixels around `at` whose colour runs along `colour` and that are not dark."""
        x, y = int(round(at[0])), int(round(at[1]))
        window = rgb[max(y - reach, 0):y + reach + 1, max(x - reach, 0):x + reach + 1]
        flat = window.reshape(-1, 3)
        bright = flat[flat.max(axis=1) > 40]
        if len(bright) == 0:
            return 0
        directions = bright / numpy.linalg.norm(bright, axis=1, keepdims=True)
        return int((directions @ colour_direction(colour) > 0.97).sum())

    def lit_pixels(self, rgb, at, reach=4):
        x, y = int(round(at[0])), int(round(at[1]))
        window = rgb[max(y - reach, 0):y + reach + 1, max(x - reach, 0):x + reach + 1]
        return int((window.max(axis=2) > 40).sum())

    def look_at(self, path, check):
        """Opens the project, takes its picture and hands `check` the picture and the two
        ways to a pixel: from the project's frame, and through the mesh set."""
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        # The pictures hold the volume alone: the meeting room is switched off.
        driver.GetApp().GetCore().GetRoom().SetRoomVisibleState(False)
        try:
            app = driver.GetApp()
            core = app.GetCore()
            self.assertTrue(app.OpenProjectByPath(path))
            image, _ = render_project.render_picture(driver, app, SIZE)
            self.assertTrue(image.Valid())
            if os.environ.get("VE_KEEP_PICTURES"):
                dorvask.WritePngFile(image, os.path.join(os.environ["VE_KEEP_PICTURES"],
                                                         os.path.basename(path) + ".png"),
                                     dorvask.WorkingDir, False)
            rgb = numpy.asarray(image)[0, :, :, :3].astype(numpy.float64)
            voxels = core.GetProject().ToVoxelProject()
            placement = voxels.GetTransformation()
            product = matrix(voxels.GetMeshSetPtr().GetSetTransformProduct())

            def on_screen(local):
                return self.project_to_pixel(core, placement.LocalToWorld(dorvask.vec3(*local)))

            def through_mesh_set(point):
                p = product @ numpy.array([point[0], point[1], point[2], 1.0])
                return on_screen(p[:3])

            check(rgb, on_screen, through_mesh_set)
        finally:
            driver.GetApp().GetCore().CloseProjects()
            driver.Close()
            del driver

    def test_every_kind_of_object_shows_in_its_colour_where_it_lies(self):
        def check(rgb, on_screen, through_mesh_set):
            expected = {
                "skeleton": ([on_screen((-20.0 + 5 * i, 0.0, 18.0)) for i in (1, 4, 7)],
                             tuple(dorvask.GetLabelColorInt(SKELETON_TYPE))),
                "skeleton between its nodes": ([on_screen((-17.5 + 5 * i, 0.0, 18.0))
                                                for i in (1, 4, 7)],
                                               tuple(dorvask.GetLabelColorInt(SKELETON_TYPE))),
                "counting points": ([on_screen((0.0, -16.0, 8.0)),
                                     on_screen((26.0, -16.0, -12.0))], self.counting_colour),
                "measurement": ([on_screen((14.0, 10.0, -24.0))], (255, 0, 0)),
                "mesh": ([through_mesh_set((48.0, 48.0, 32.0))], (200, 200, 200)),
                # Atoms take their elements' colours: any lit pixel of the cloud counts.
                # Without a unit the project takes the file's Angstrom as its own units.
                "molecule": ([through_mesh_set(self.molecule_centre)], None),
            }
            for name, (places, colour) in expected.items():
                for at in places:
                    self.assertTrue(0 <= at[0] < SIZE[0] and 0 <= at[1] < SIZE[1], (name, at))
                    if colour is None:
                        found = self.lit_pixels(rgb, at)
                    else:
                        found = self.pixels_of(rgb, at, colour)
                    # Several pixels wide, not a faint dot of one or two.
                    self.assertGreaterEqual(found, 6, "%s at %s" % (name, at))

        self.look_at(self.make_project(), check)

    def test_a_molecule_in_a_nanometre_project_is_drawn_a_tenth_as_large(self):
        def check(rgb, on_screen, through_mesh_set):
            centre = numpy.asarray(self.molecule_centre)
            converted = through_mesh_set(centre * 0.1)
            self.assertTrue(0 <= converted[0] < SIZE[0] and 0 <= converted[1] < SIZE[1])
            self.assertGreaterEqual(self.lit_pixels(rgb, converted), 6, converted)
            # Where the centre would lie were Angstrom taken as nanometres, nothing is drawn.
            unconverted = through_mesh_set(centre)
            self.assertEqual(self.lit_pixels(rgb, unconverted), 0, unconverted)

        self.look_at(self.make_project("nm", "nanometres"), check)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
