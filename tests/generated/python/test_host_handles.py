"""Handles held the way Python users hold them: in variables past the engine's close, and
in one expression of temporaries. What a handle points into stays alive as long as the
handle: a mesh set or mesh kept in a variable after the engine closed lets the interpreter
end cleanly, a molecule keeps its parser, a field keeps the value it belongs to."""
import gc
import gzip
import os
import subprocess
import sys
import unittest
import weakref

import dorvask
from bindingtest import BindingTest, find_archive

STRUCTURES = "/usr/share/doc/python-biopython-doc/Tests/PDB"
BOX = "/usr/share/assimp/models/OBJ/box.obj"

# A project with one imported mesh, opened in the engine; the set or one of its meshes
# kept in a variable while the projects close and the engine ends, then the interpreter
# ends with them still held.
KEEP_PAST_CLOSE = """
import os, shutil, sys, time
import dorvask
folder, kept = sys.argv[1], sys.argv[2]
project = dorvask.CreateProject(folder, "held", False)
driver = dorvask.ConversionDriver()
driver.SetInput(dorvask.OpenEmptyReader((8, 8, 8)))
driver.SetOutput(project)
driver.StartAsynchronous()
while driver.GetPercentage() < 100.0:
    time.sleep(0.01)
path = project.GetPathToVegFile()
project.Close()
project = dorvask.OpenProject(path)
box = os.path.join(folder, "box.obj")
shutil.copy(sys.argv[3], box)
project.ImportMeshFiles(dorvask.StringVector([box]), False)
while project.GetMeshIOPercentage() < 100.0:
    time.sleep(0.01)
project.Close()
engine = dorvask.ExecutionDriver()
assert engine.Initialize(False) == 0
core = engine.GetApp().GetCore()
assert engine.GetApp().OpenProjectByPath(path)
deadline = time.time() + 60
meshes = None
while time.time() < deadline:
    engine.Update()
    if core.GetProject() is not None:
        meshes = core.GetProject().ToVoxelProject().GetMeshSetPtr()
        if meshes is not None and len(meshes.GetMeshList()) == 1:
            break
assert meshes is not None and len(meshes.GetMeshList()) == 1, "the mesh did not load"
held = meshes if kept == "set" else meshes.GetMeshList()[0]
if kept == "mesh":
    del meshes
core.CloseProjects()
engine.Close()
del engine
print("closed with the %s held" % kept)
"""


class HandlesTest(BindingTest):
    @unittest.skipUnless(os.path.isdir(STRUCTURES), "biopython's structures missing")
    def test_a_molecule_keeps_its_parser(self):
        path = os.path.join(self.folder, "1A8O.pdb")
        with gzip.open(os.path.join(STRUCTURES, "1A8O.pdb.gz")) as source, open(path, "wb") as out:
            out.write(source.read())
        parser = dorvask.PDBParser()
        alive = weakref.ref(parser)
        molecule = parser.Parse(path)
        del parser
        gc.collect()
        self.assertIsNotNone(alive(), "the parser went while its molecule is held")
        # In one expression: the temporary parser's molecule walked afterwards.
        molecule = dorvask.PDBParser().Parse(path)
        gc.collect()
        self.assertEqual(sum(len(chain.atoms) for chain in molecule.chains), 644)
        self.assertAlmostEqual(molecule.chains[0].atoms[0].x, 19.594, places=3)
        del molecule
        gc.collect()
        self.assertIsNone(alive(), "the parser outlived its molecule")

    def test_a_field_keeps_the_value_it_belongs_to(self):
        graph = dorvask.Graph()
        graph.vertices.append(dorvask.Vertex(1, 3, 1.5, 2.5, 3.5, 0.5))
        vertices = graph.vertices
        owner = weakref.ref(graph)
        del graph
        gc.collect()
        self.assertIsNotNone(owner(), "the graph went while a view of its vertices is held")
        self.assertEqual(vertices[0].x, 1.5)
        del vertices
        gc.collect()
        self.assertIsNone(owner())

        self.load_default_settings()
        skeleton = dorvask.SWCManager()
        skeleton.InjectDB(self.open_store((1.0, 1.0, 1.0)))
        first = skeleton.InsertPoint(dorvask.vec3(4.0, 5.0, 6.0), 0.5, 3)
        # A field of a temporary, in one expression and kept for later.
        position = skeleton.GetVertex(first).position
        gc.collect()
        junk = [skeleton.GetVertex(first) for _ in range(100)]
        self.assertEqual(tuple(position), (4.0, 5.0, 6.0))
        self.assertEqual(tuple(skeleton.GetVertex(first).position), (4.0, 5.0, 6.0))
        lookup = skeleton.GetVertex(first)
        held = weakref.ref(lookup)
        position = lookup.position
        del lookup, junk
        gc.collect()
        self.assertIsNotNone(held(), "the lookup went while its position is held")

    def keep_past_close(self, kept):
        archive = find_archive()
        self.assertIsNotNone(archive, "the build's data.qe")
        work = os.path.join(self.folder, "work-" + kept)
        os.makedirs(work)
        os.symlink(archive, os.path.join(work, "data.qe"))
        home = os.path.join(self.folder, "home-" + kept)
        os.makedirs(home)
        environment = dict(os.environ, HOME=home)
        for name in ("XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            environment.pop(name, None)
        done = subprocess.run([sys.executable, "-B", "-c", KEEP_PAST_CLOSE, home, kept, BOX],
                              cwd=work, env=environment, capture_output=True, text=True,
                              timeout=240)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        self.assertIn("closed with the %s held" % kept, done.stdout)

    @unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
    @unittest.skipUnless(os.path.isfile(BOX), "assimp's test models missing")
    def test_a_mesh_set_or_mesh_held_past_the_engines_close(self):
        for kept in ("set", "mesh"):
            with self.subTest(kept=kept):
                self.keep_past_close(kept)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
