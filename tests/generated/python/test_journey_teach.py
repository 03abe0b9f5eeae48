"""A teacher's way from a lesson written by hand to the results a student leaves (sandboxed
home, software GL): the lesson's XML (a prompt, a question, a controller exercise) is
loaded, a broken copy names each of its problems, the lesson plays after a short narration
as a presentation, a student goes through it on the desktop (the podium's clicks, the
question's answer), and the results file is read with Python's csv."""
import csv
import glob
import os
import struct
import time
import unittest

import dorvask
from bindingtest import EngineTest
from narrationrig import head_record_message

LESSON = """<LearningModule name="cells">
  <PromptExercise prompt="Look at the cell"/>
  <MultipleChoiceExercise prompt="Which part holds the genome?" points="3" answer="Nucleus">
    <option value="Membrane"/><option value="Nucleus"/><option value="Vacuole"/>
  </MultipleChoiceExercise>
  <ControllerExercise prompt="Hold it" points="2">
    <button value="Trigger"/><button value="Grip"/>
  </ControllerExercise>
</LearningModule>
"""

# The broken copy: a misspelt exercise, a button no controller has, a question's child that
# is no option, and a top-level element that is no module.
BROKEN = (LESSON.replace("<PromptExercise", "<PromtExercise")
          .replace('<button value="Grip"/>', '<button value="Thumbstick"/>')
          .replace('<option value="Vacuole"/>', '<choice value="Vacuole"/>')
          + "<Notes/>\n")


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<i", len(data)) + data


def blob(data):
    return struct.pack("<Q", len(data)) + data


def presentation(title, module):
    """A version-3 presentation: a narration of one second (the viewer's place and the
    narrator's head, as a recording starts), then the learning module."""
    start = struct.pack("<i3f", 233, 0.0, -2.0, 1.6) + head_record_message((0.0, -2.0, 1.6))
    skybox = struct.pack("<ii", 225, 1)
    records = (struct.pack("<di", 0.0, len(start)) + start +
               struct.pack("<di", 1.0, len(skybox)) + skybox)
    data = struct.pack("<HI", 3, 0) + text(title) + text("Teacher") + text("") + text("")
    data += struct.pack("<i", 0) + blob(b"") + struct.pack("<ii", 0, 0)
    data += struct.pack("<i", 1) + text("intro") + struct.pack("<i", 1) + blob(records) + blob(b"")
    data += struct.pack("<i", 1) + module.Encode()
    return data + struct.pack("<iii", 2, 0, 1)  # the narration, then the module


def click(menus, name, argument=""):
    action = dorvask.GUIAction()
    action.action = name
    action.argument = argument
    menus.OnGUIAction(action)


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class TeachJourneyTest(EngineTest):
    def run_until(self, done, seconds):
        deadline = time.time() + seconds
        while not done():
            self.assertLess(time.time(), deadline, "the engine did not get there in time")
            self.driver.Update()

    def load(self, name, content):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
        loader = dorvask.LearningModuleLoader(None)
        return loader.LoadFromXML(path), loader.GetErrorMessage()

    def test_write_load_run_on_the_desktop_and_read_the_results(self):
        modules, problems = self.load("lesson.xml", LESSON)
        self.assertEqual(problems, "")
        self.assertEqual(len(modules), 1)
        module = modules[0]
        self.assertEqual(module.GetName(), "cells")
        self.assertEqual([e.type for e in module.GetExercises()], [dorvask.IExercise.Prompt,
                                                                 dorvask.IExercise.MultipleChoice,
                                                                 dorvask.IExercise.Controller])

        # The broken copy names each problem and keeps what is right.
        broken, problems = self.load("broken.xml", BROKEN)
        self.assertEqual(sorted(problems.splitlines()), sorted([
            "  PromtExercise is not a recognized exercise type",
            "  choice is not a recognized MultipleChoiceExercise tag",
            "  Thumbstick is not a recognized button",
            "  Notes is an invalid tag"]))
        self.assertEqual([e.type for e in broken[0].GetExercises()],
                         [dorvask.IExercise.MultipleChoice, dorvask.IExercise.Controller])

        folder = os.path.join(self.folder, ".local", "share", "Veltrin", "presentation")
        os.makedirs(folder)
        with open(os.path.join(folder, "Cells.vep"), "wb") as f:
            f.write(presentation("Cells", module))
        self.driver = dorvask.ExecutionDriver()
        self.assertEqual(self.driver.Initialize(False), 0)
        self.addCleanup(self.driver.Close)
        core = self.driver.GetApp().GetCore()
        manager = core.GetPresentationManager()
        runner = core.GetLearningModuleState()
        menus = core.GetMenuStateMachine()
        self.assertTrue(manager.PlayPresentation("Cells"))
        self.assertEqual(manager.GetCurrentPresentationNumberOfItems(), 2)
        self.run_until(runner.IsRunning, 30)
        self.assertEqual(runner.GetCurrentLearningModuleName(), "cells")

        def current_type():
            exercise = runner.GetCurrentExercise()
            return exercise.GetExerciseType() if exercise else None

        # The prompt: read, then the podium's "next" goes on.
        self.assertEqual(current_type(), dorvask.IExercise.Prompt)
        for _ in range(5):
            self.driver.Update()
        click(menus, "viewer_podium_next")
        # The question shows its menu; the student's answer reaches the question the runner
        # holds (the menu's own buttons answer through the GUI's event manager, which hosts
        # do not reach).
        self.run_until(lambda: menus.IsGivenState(dorvask.IState.MultipleChoice), 10)
        (question,) = runner.GetCurrentLearningModule().GetMultipleChoiceExercises()
        self.assertEqual(question.GetPrompt(), "Which part holds the genome?")
        self.assertEqual(list(question.GetOptions()), ["Membrane", "Nucleus", "Vacuole"])
        question.Answer("Nucleus")
        # The controller exercise needs a headset: the desktop is told so and skips it.
        self.run_until(lambda: current_type() == dorvask.IExercise.Controller, 10)
        for _ in range(5):
            self.driver.Update()
        self.assertFalse(runner.GetCurrentExercise().GetIsStarted())
        click(menus, "viewer_podium_next")
        self.run_until(lambda: manager.GetState() == dorvask.PresentationManager.Idle, 10)

        # The results: the presentation's title, a row per exercise, read with csv.
        results = glob.glob(os.path.join(self.folder, "**", "Cells_*.csv"), recursive=True)
        self.assertEqual(len(results), 1, results)
        with open(results[0], newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["Explanation", "Completed", "Time (hrs:mins:secs)",
                                   "Chosen Answer", "Correct Answer", "Points Earned",
                                   "Possible Points"])
        body = [(r[0], r[1], r[3], r[4], int(r[5]), int(r[6])) for r in rows[1:]]
        # A prompt read earns its point; the skipped controller exercise (whose explanation
        # is its prompt, cleared when it is set up) earns none; neither has answers.
        self.assertEqual(body, [
            ("Look at the cell", "Yes", "N/A", "N/A", 1, 1),
            ("Which part holds the genome?", "Yes", "Nucleus", "Nucleus", 3, 3),
            ("", "Yes", "N/A", "N/A", 0, 2)])
        for row in rows[1:]:
            self.assertRegex(row[2], r"^\d\d:\d\d:\d\d$")


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
