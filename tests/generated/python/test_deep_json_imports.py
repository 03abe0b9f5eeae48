"""JSON imports reached from a host given documents nested far deeper than any real file:
each returns failure with the reader's reason instead of raising through the binding, and
what the project held stays."""
import json
import os
import unittest

import dorvask
from bindingtest import BindingTest

DEPTH = 100000


class DeepJsonTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.load_default_settings()
        self.db = self.open_store((0.5, 0.5, 2.0))
        self.frame = dorvask.CoordinateFrame((0.5, 0.5, 2.0), (100, 100, 20))

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_every_json_import_fails_with_a_reason(self):
        counting = dorvask.CountingPointManager()
        counting.InjectDB(self.db)
        counting.InsertPoint((1, 2, 3), 2)
        traces = dorvask.PointTraceManager()
        traces.InjectDB(self.db)
        skeleton = dorvask.SWCManager()
        skeleton.InjectDB(self.db)
        imports = {
            "counting": lambda path: counting.IngestJSON(path, self.frame),
            "measurements": lambda path: dorvask.MeasuringToolManager.ImportMeasurementJSON(
                self.db, path, self.frame),
            "traces": lambda path: dorvask.PointTraceManager.ImportTraceJSON(self.db, path,
                                                                             self.frame),
            "neurons": lambda path: skeleton.ImportDragAndDroppedDizodEziruJSON(path),
        }
        for shape, text in (("arrays", "[" * DEPTH + "]" * DEPTH),
                            ("objects", '{"a":' * DEPTH + "1" + "}" * DEPTH),
                            ("inside", '{"countingPoints": ' + "[" * DEPTH)):
            path = self.write(shape + ".json", text)
            for name, run in imports.items():
                with self.subTest(shape=shape, importer=name):
                    self.log.texts.clear()
                    self.assertFalse(run(path))
                    self.assertIn("stackLimit", self.log.text())
        # The point stored before is still there.
        again = dorvask.CountingPointManager()
        again.InjectDB(self.db)
        self.assertEqual(again.GetTotalCount(), 1)


class DeepHostTextTest(BindingTest):
    """Host text nested deeper than the reader goes reads as no document, as any other text
    that is no JSON does."""

    SHAPES = ("[" * DEPTH, '{"pose": ' * 3000 + "1" + "}" * 3000)

    def test_cards_take_such_text_as_no_document(self):
        for text in self.SHAPES:
            with self.subTest(text=text[:10]):
                card = dorvask.CardRecord()
                card.m_title = "kept"
                card.FromJsonText(text)
                self.assertEqual(card.m_title, "kept")
                self.assertFalse(card.PoseFromJsonText(text))
                card.ScenePoseFromJsonText(text)
                # Shader settings that no reader takes travel as their text.
                card.m_shaderSettings = text
                self.assertEqual(json.loads(card.ToJsonText())["satelliteData"], text)

    def test_exercises_refuse_such_text(self):
        kinds = (dorvask.MenuExercise, dorvask.MultipleChoiceExercise, dorvask.ControllerExercise,
                 dorvask.PromptExercise, dorvask.MeshSelectionExercise,
                 dorvask.ToolSelectionExercise, dorvask.LabelDraggingExercise,
                 dorvask.VoiceExercise)
        for kind in kinds:
            for text in self.SHAPES:
                with self.subTest(kind=kind.__name__, text=text[:10]):
                    self.assertFalse(kind().LoadFromJsonText(text))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
