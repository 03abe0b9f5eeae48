"""Learning modules as a host runs and records them through a running engine: a question
sequence started, skipped through and stopped with the host's callbacks, a module missing
from the library refused, the recorder's types, the names the two make from outside text,
and the questions of a lesson file read, answered and shown on a menu the host pushed."""
import os
import unittest

import dorvask
from bindingtest import BindingTest, EngineTest


class Counting(dorvask.CSharpCallback):
    def __init__(self):
        super().__init__()
        self.calls = 0

    def PerformVoidCallback(self):
        self.calls += 1


class LearningModuleNamesTest(BindingTest):
    def test_names_from_outside_text(self):
        cases = [("M", "M_0_D.wav"), ("../M", "__M_0_D.wav"), ("a:b/c", "a_b_c_0_D.wav")]
        for module, name in cases:
            self.assertEqual(dorvask.LearningModuleState.VoiceAnswerFileName(module, 0, "D"), name)
        self.assertEqual(
            dorvask.LearningModuleRecorderState.StripFileNameCharacters("my: lesson?"), "my lesson")


LESSON = """<LearningModule name="colours">
  <PromptExercise prompt="Look around"/>
  <MultipleChoiceExercise prompt="Which colour is the sky?" points="3" answer="Blue">
    <option value="Red"/><option value="Blue"/><option value="Green"/>
  </MultipleChoiceExercise>
  <MultipleChoiceExercise prompt="And the grass?" answer="Green">
    <option value="Green"/><option value="Grey"/>
  </MultipleChoiceExercise>
</LearningModule>
"""


def load_questions(folder):
    path = os.path.join(folder, "lesson.xml")
    with open(path, "w", encoding="utf-8") as out:
        out.write(LESSON)
    loader = dorvask.LearningModuleLoader(None)
    modules = loader.LoadFromXML(path)
    assert len(modules) == 1, loader.GetErrorMessage()
    return modules[0], modules[0].GetMultipleChoiceExercises()


class LessonQuestionsTest(BindingTest):
    def test_a_loaded_question_is_read_answered_and_scored(self):
        module, questions = load_questions(self.folder)
        self.assertEqual(len(questions), 2)
        sky, grass = questions
        self.assertIsInstance(sky, dorvask.MultipleChoiceExercise)
        self.assertEqual(sky.GetPrompt(), "Which colour is the sky?")
        self.assertEqual(list(sky.GetOptions()), ["Red", "Blue", "Green"])
        self.assertEqual(sky.GetAnswer(), "Blue")
        self.assertEqual(sky.GetPossiblePoints(), 3)
        self.assertEqual(grass.GetAnswer(), "Green")

        sky.Answer("Blue")
        result = sky.GetResults()
        self.assertEqual((result.selectedAnswer, result.earnedPoints), ("Blue", 3))
        self.assertTrue(sky.GetIsCompleted())
        # Only the exact text scores.
        grass.Answer("green")
        result = grass.GetResults()
        self.assertEqual((result.selectedAnswer, result.earnedPoints), ("green", 0))
        # The handles outlive the module they came from.
        del module
        self.assertEqual(sky.GetResults().earnedPoints, 3)


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class LearningModuleRunTest(EngineTest):
    def test_a_question_fills_a_menu_the_host_pushed(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        menus = driver.GetApp().GetCore().GetMenuStateMachine()
        _, questions = load_questions(self.folder)
        sky = questions[0]
        state = menus.PushMultipleChoiceMenuState()
        sky.SetMenu(state)
        self.assertEqual(state.GetQuestion(), "Which colour is the sky?")
        self.assertEqual(list(state.GetChoices()), ["Red", "Blue", "Green"])
        self.assertEqual(state.GetSelected(), "")
        menus.PopState()
        driver.Close()
        del driver

    def test_run_skip_and_record(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        core = driver.GetApp().GetCore()
        runner = core.GetLearningModuleState()
        started, stopped = Counting(), Counting()
        runner.SetLearningModulePlayCallback(started)
        runner.SetLearningModuleStopCallback(stopped)

        runner.RunLearningModule("missing")
        self.assertFalse(runner.IsRunning())
        self.assertEqual(started.calls, 0)

        module = dorvask.LearningModule("quiz")
        for question in ("Q1", "Q2"):
            module.AddExercise(dorvask.ExerciseInfo(
                dorvask.MultipleChoiceExercise(question, ["a", "b"], "a", 1)))
        runner.RunPresentationLearningModule(module)
        self.assertEqual(started.calls, 1)
        runner.Update(0.1)
        self.assertTrue(runner.IsRunning())
        self.assertEqual(runner.GetCurrentLearningModuleName(), "quiz")
        self.assertTrue(core.GetMenuStateMachine().IsGivenState(dorvask.IState.MultipleChoice))
        runner.GoToNextExercise()
        runner.Update(0.1)
        runner.GoToNextExercise()
        self.assertFalse(runner.IsRunning())
        self.assertEqual(stopped.calls, 1)
        self.assertFalse(core.GetMenuStateMachine().IsGivenState(dorvask.IState.MultipleChoice))

        recorder = core.GetLearningModuleRecorderState()
        recorder.RecordExercise(dorvask.IExercise.MultipleChoice)
        self.assertIsNone(recorder.GetRecorder())
        recorder.RecordExercise(dorvask.IExercise.Controller)
        self.assertTrue(recorder.IsRunning())
        recorder.Stop()
        recorder.Update(0.1)
        self.assertIsNone(recorder.GetRecorder())
        self.assertEqual(tuple(recorder.GetAreMenusDirty()), (True, True))
        runner.SetLearningModulePlayCallback(None)
        runner.SetLearningModuleStopCallback(None)
        driver.Close()
        del driver


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
