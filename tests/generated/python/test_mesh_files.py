"""Mesh files as hosts reach them: OBJ files imported into a project through its handle
and polled to their end, exported as OBJ and read back by Python, and a mesh manager's
own jobs with their failures."""
import os
import shutil
import time

import dorvask
from bindingtest import BindingTest

MODELS = "/usr/share/assimp/models/OBJ"


class MeshFilesTest(BindingTest):
    def setUp(self):
        super().setUp()
        project = self.convert_into(dorvask.OpenEmptyReader((8, 8, 8)), "meshes")
        self.path = project.GetPathToVegFile()
        project.Close()

    def finish(self, project):
        deadline = time.monotonic() + 60
        while project.GetMeshIOPercentage() < 100.0:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.01)

    def test_import_and_export_through_the_project(self):
        project = dorvask.OpenProject(self.path)
        box = os.path.join(self.folder, "box:1.obj")
        shutil.copy(os.path.join(MODELS, "box.obj"), box)
        self.assertTrue(project.ImportMeshFiles(dorvask.StringVector([box]), False))
        self.finish(project)
        self.assertEqual(list(project.GetMeshIOErrors()), [])
        self.assertTrue(project.GetDBAccessor().Exists("default::meshes::box_1.obj"))

        out = os.path.join(self.folder, "box.stl")
        self.assertTrue(project.ExportMeshesOBJ(dorvask.StringVector(["box_1.obj"]),
                                                dorvask.StringVector([out])))
        self.finish(project)
        with open(os.path.join(self.folder, "box.obj")) as f:
            lines = f.read().splitlines()
        vertices = [tuple(float(x) for x in line.split()[1:]) for line in lines if line[0] == "v"]
        faces = [line for line in lines if line[0] == "f"]
        self.assertEqual(len(faces), 12)
        self.assertEqual(min(vertices), (-0.5, -0.5, -0.5))
        self.assertEqual(max(vertices), (0.5, 0.5, 0.5))

        self.assertFalse(project.ImportMeshFiles(
            dorvask.StringVector([os.path.join(self.folder, "gone.obj")]), True))
        errors = list(project.GetMeshIOErrors())
        self.assertEqual(len(errors), 1)
        self.assertIn("gone.obj", errors[0])
        project.Close()

    def test_a_managers_own_jobs(self):
        db = dorvask.DBAccessor.Open(os.path.join(self.folder, "meta"), True)
        manager = dorvask.MeshManager()
        manager.LoadTagsFromDB(db)
        manager.StartImport(dorvask.StringVector([os.path.join(MODELS, "box.obj")]))
        manager.WaitForIO()
        self.assertEqual(manager.GetIOProgress(), 100.0)
        self.assertEqual(tuple(manager.GetIOItemProgress()), (1, 1))
        self.assertEqual(manager.GetIOItemName(), "box.obj")
        self.assertFalse(manager.ExportMeshesOBJ(dorvask.StringVector(["box.obj"]),
                                                 dorvask.StringVector([])))
        self.assertIn("1 meshes and 0 files", manager.GetIOErrors()[0])


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
