"""The scene framework from Python: the mesh collider's queries, scene trees built and
searched by name, and model files that cannot be loaded."""

import dorvask
from bindingtest import BindingTest


class ColliderTest(BindingTest):
    def test_ray_box_and_sphere_queries_of_a_square(self):
        collider = dorvask.MeshCollider()
        positions = dorvask.FloatVector([0, 0, 2, 1, 0, 2, 1, 1, 2, 0, 1, 2])
        indices = dorvask.IntVector([0, 1, 2, 0, 2, 3])
        collider.Build(positions, indices)
        self.assertEqual(collider.GetTriangleCount(), 2)
        hit, distance, crossings = collider.Raycast(dorvask.vec3(0.25, 0.5, 0),
                                                    dorvask.vec3(0, 0, 1))
        self.assertTrue(hit)
        self.assertAlmostEqual(distance, 2.0)
        self.assertEqual(crossings, 1)
        hit, _ = collider.RaycastDistance(dorvask.vec3(5, 5, 0), dorvask.vec3(0, 0, 1))
        self.assertFalse(hit)
        self.assertTrue(collider.IsBoxClear(dorvask.vec3(0, 0, 0), dorvask.vec3(1, 1, 1.5)))
        self.assertFalse(collider.IsBoxClear(dorvask.vec3(1, 1, 3), dorvask.vec3(0, 0, 0)))
        self.assertTrue(collider.OverlapsSphere(dorvask.vec3(0.5, 0.5, 1), 1.0))


class SceneTreeTest(BindingTest):
    def test_nodes_are_found_by_name_and_carry_their_transforms(self):
        root = dorvask.SceneNode("root", False)
        child = dorvask.SceneNode("child", root)
        root.AddChild(child)
        child.thisown = False  # the parent owns it now
        self.assertEqual(root.GetChildCount(), 1)
        self.assertEqual(root.FindByName("child").m_name, "child")
        self.assertIsNone(root.FindByName("nobody"))
        self.assertEqual(root.FindByName("root").m_name, "root")
        child.m_visible = False
        self.assertFalse(root.GetChild(0).m_visible)

    def test_a_missing_model_file_is_reported_and_gives_nothing(self):
        loader = dorvask.ModelLoader()
        self.assertIsNone(loader.Load("models/NotThere.bdae", False))
        self.assertIn("models/NotThere.bdae", self.log.text())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
