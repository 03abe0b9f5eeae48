"""Surface meshes as hosts reach them: a mesh manager over a metadata store (tags and
their opacities, the opacity rule, colours, selection and the stored transforms) and
meshes made from code, without a project or a GL context."""
import os

import dorvask
from bindingtest import EngineTest


def mesh(name, tags=()):
    surface = dorvask.SurfaceMesh(name)
    surface.SetTagNames(dorvask.StringVector(list(tags)))
    return surface


class MeshManagerTest(EngineTest):
    def test_tags_opacities_and_colours_come_from_the_store(self):
        db = dorvask.DBAccessor.Open(os.path.join(self.folder, "meta"), True)
        self.assertTrue(db.IsOpen())
        writer = dorvask.MeshManager()
        writer.LoadTagsFromDB(db)
        writer.SetTagOpacity("bone", 0.25, True)
        writer.SaveMeshSetTransform(dorvask.mat4(2.0))
        db.SetNamedStringListValue("meshTags", dorvask.StringVector(["bone", "skin"]))
        self.assertEqual(db.GetNamedMat4Value("meshTransform", dorvask.mat4(1.0))[0][0], 2.0)

        manager = dorvask.MeshManager()
        manager.LoadTagsFromDB(db)
        self.assertEqual(sorted(manager.GetTags().keys()), ["bone", "skin"])
        self.assertAlmostEqual(manager.GetTagOpacities()["bone"], 0.25)
        self.assertEqual(manager.GetTags()["skin"].grade, 0)
        manager.SetSurfaceGlobalOpacity(0.1)
        dorvask.ConfigManager.SetBoolVariable("useHighestMeshTagOpacity", True)
        self.assertAlmostEqual(manager.GetMeshOpacity(mesh("m", ["bone"])), 0.25, places=5)
        dorvask.ConfigManager.SetBoolVariable("useHighestMeshTagOpacity", False)
        self.assertAlmostEqual(manager.GetMeshOpacity(mesh("m", ["bone"])), 0.1, places=5)
        self.assertAlmostEqual(manager.GetMeshOpacity(mesh("plain")), 0.1, places=5)
        self.assertEqual(tuple(manager.GetMeshColor(mesh("unknown"))), (204.0, 204.0, 204.0))

    def test_selection_highlights_one_mesh(self):
        manager = dorvask.MeshManager()
        a, b = mesh("a"), mesh("b")
        manager.SetSelectedMesh(a)
        self.assertTrue(a.IsHighlighted())
        manager.SetSelectedMesh(b)
        self.assertFalse(a.IsHighlighted())
        self.assertEqual(manager.GetSelectedMesh().GetName(), "b")
        manager.SetSelectedMesh(None)
        self.assertIsNone(manager.GetSelectedMesh())
        self.assertFalse(manager.HasPendingTasks())
        self.assertEqual(manager.GetIOItemProgress(), (0, 0))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
