"""Exercises, learning modules and the exercise and question catalogues as a host reaches
them, in a home of the test's own: the ".vea" bytes of a module compared with struct's, each
kind's JSON text loaded into a new exercise, and the catalogues' files."""
import json
import os
import struct

import dorvask
from bindingtest import BindingTest


def string(text):
    data = text.encode("utf-8")
    return struct.pack("<i", len(data)) + data


class ExerciseLibraryTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.root = self.sandbox_home()

    def test_module_bytes_equal_structs(self):
        self.assertEqual(dorvask.LearningModule().Encode(), struct.pack("<iii", 1, 0, 0))
        module = dorvask.LearningModule("abc")
        module.AddExercise(dorvask.ExerciseInfo(dorvask.PromptExercise(None, "p", "", 1)))
        expected = (struct.pack("<i", 1) + string("abc") + struct.pack("<iii", 1, 1, 3) +
                    struct.pack("<i", 1) + string("p") + string("") + struct.pack("<i", 1))
        self.assertEqual(module.Encode(), expected)
        back = dorvask.LearningModule()
        self.assertTrue(back.Decode(expected))
        self.assertEqual(back.GetName(), "abc")
        self.assertEqual(back.GetExercises()[0].exercise.GetExerciseType(), dorvask.IExercise.Prompt)
        self.assertFalse(back.Decode(expected[:-1]))
        self.assertFalse(back.Decode(struct.pack("<i", 1) + string("") + struct.pack("<iii", 1, 1, 8)))
        self.assertEqual(back.GetName(), "abc")
        path = module.WriteFile("abc")
        self.assertEqual(path, "narration/abc.vea")
        with open(os.path.join(self.root, path), "rb") as f:
            self.assertEqual(f.read(), expected)

    def test_each_kind_loads_its_json_text(self):
        kinds = [
            (dorvask.MenuExercise, '{"version": 1, "events": []}'),
            (dorvask.MultipleChoiceExercise, '{"version": 2, "options": ["a"], "answer": "a"}'),
            (dorvask.ControllerExercise, '{"version": 1, "buttons": [4, 2]}'),
            (dorvask.PromptExercise, '{"version": 1, "prompt": "p"}'),
            (dorvask.MeshSelectionExercise, '{"version": 2, "mesh": "Liver"}'),
            (dorvask.ToolSelectionExercise, '{"version": 1, "prompt": "", "tool1": "a", "tool2": ""}'),
            (dorvask.LabelDraggingExercise, '{"version": 2, "labels": []}'),
            (dorvask.VoiceExercise, '{"version": 1, "prompt": "say"}'),
        ]
        for kind, text in kinds:
            exercise = kind()
            self.assertTrue(exercise.LoadFromJsonText(text), text)
            again = kind()
            self.assertTrue(again.LoadFromJsonText(exercise.GetAsJsonText()))
            self.assertEqual(json.loads(again.GetAsJsonText()), json.loads(exercise.GetAsJsonText()))
            self.assertFalse(kind().LoadFromJsonText("{}"))
            self.assertFalse(kind().LoadFromJsonText("not json"))

    def test_catalogues_through_the_bindings(self):
        questions = dorvask.QuestionLibrary()
        questions.AddEntry("Q", "Which?", 1, ["a", "b"], ["b"])
        exercises = dorvask.ExerciseLibrary()
        exercises.ReloadLibrary()
        exercises.ConvertFromQuestionLibrary(questions.GetEntries())
        self.assertTrue(exercises.HasEntry("Q"))
        exercises.AddEntry("P", dorvask.PromptExercise("Read"))
        self.assertEqual(list(exercises.GetExerciseTypeNames())[1], "Multiple Choice")
        with open(os.path.join(self.root, "exerciseLibrary.json")) as f:
            saved = json.load(f)
        self.assertEqual(saved["Multiple Choice"]["Q"]["answer"], "b")
        self.assertEqual(saved["Prompt"]["P"]["prompt"], "Read")
        exercises.RemoveEntry("Q")
        restarted = dorvask.ExerciseLibrary()
        restarted.ReloadLibrary()
        restarted.ConvertFromQuestionLibrary(questions.GetEntries())
        self.assertEqual([e.title for e in restarted.GetEntries()], ["P"])


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
