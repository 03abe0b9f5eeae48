"""Mesh review as hosts reach it: a review document written by Python imported into a
project, counted, exported and read back by json, deleted; and markers kept by a manager
over the same store, stored as the compact document the project's functions read."""
import json
import os
import struct

import dorvask
from bindingtest import BindingTest


class MeshReviewTest(BindingTest):
    def setUp(self):
        super().setUp()
        project = self.convert_into(dorvask.OpenEmptyReader((8, 8, 8)), "review")
        self.path = project.GetPathToVegFile()
        project.Close()

    def test_documents_in_and_out_of_a_project(self):
        document = {"meshReview": [
            {"label": "cell", "grade": "Good", "reviewTime": 12.5,
             "pointMarkers": [{"color": 2, "x": 1.5, "y": 2.0, "z": -3.0,
                               "direction_x": 0.0, "direction_y": 0.0, "direction_z": 1.0}]},
            {"label": "nucleus", "grade": "Bad", "reviewTime": 3.0, "pointMarkers": None},
            {"label": "axon", "grade": "Unreviewed", "reviewTime": 0.0, "pointMarkers": None}]}
        source = os.path.join(self.folder, "review.json")
        with open(source, "w") as f:
            json.dump(document, f)
        project = dorvask.OpenProject(self.path)
        self.assertTrue(project.ImportMeshReviewJSON("default", source))
        self.assertEqual(project.GetNumberOfReviewedMeshes("default"), 2)
        stored = project.GetDBAccessor().GetRawValue("default::meshReview")
        (length,) = struct.unpack_from("<i", stored)
        text = stored[4:].decode()
        self.assertEqual(length, len(text))
        self.assertTrue(text.endswith("}\n") and " " not in text)
        self.assertEqual(json.loads(text), document)

        exported = os.path.join(self.folder, "exported.json")
        self.assertTrue(project.ExportMeshReviewJSON("default", exported))
        with open(exported) as f:
            self.assertEqual(json.load(f), document)

        # What cannot be read leaves the store as it was.
        with open(source, "w") as f:
            f.write('{"meshReview": [')
        self.assertFalse(project.ImportMeshReviewJSON("default", source))
        self.assertIn("Error parsing json file", self.log.text())
        with open(source, "w") as f:
            json.dump({"review": []}, f)
        self.assertFalse(project.ImportMeshReviewJSON("default", source))
        self.assertEqual(project.GetNumberOfReviewedMeshes("default"), 2)
        self.assertTrue(project.DeleteMeshReview("default"))
        self.assertEqual(project.GetNumberOfReviewedMeshes("default"), 0)
        self.assertFalse(project.ExportMeshReviewJSON("default", exported))
        project.Close()

    def test_markers_kept_by_a_manager(self):
        project = dorvask.OpenProject(self.path)
        review = dorvask.MeshReviewPointManager()
        review.InjectDB(project.GetDBAccessor())
        cell = dorvask.MeshTag()
        cell.name = "cell"
        cell.grade = 1
        review.AddPoint((1.0, 2.0, 3.0), 3, cell)
        review.AddPoint((0.0, 1.0, 0.0), (0.0, 0.0, 1.0), 4, cell)
        review.EndStroke(cell)
        self.assertEqual([m.id for m in review.GetPoints(cell)], [0, 1])
        self.assertEqual(tuple(review.GetColorByID(7)), (250, 250, 250))
        self.assertEqual(dict(review.GetColorCounts())[4], 1)
        review.Update(None)  # stores the changed document
        self.assertFalse(review.GetIsDirty())
        self.assertEqual(project.GetNumberOfReviewedMeshes("default"), 1)
        document = json.loads(review.DumpJSONText())
        self.assertEqual(document["meshReview"][0]["label"], "cell")
        self.assertEqual(len(document["meshReview"][0]["pointMarkers"]), 2)
        review.Undo(cell)
        self.assertEqual(review.GetPoints(cell), ())
        project.Close()


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
