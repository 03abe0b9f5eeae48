"""Learning modules as a host runs and records them through a running engine: a question
sequence started, skipped through and stopped with the host's callbacks, a module missing
from the library refused, the recorder's types, and the names the two make from outside
text."""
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


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class LearningModuleRunTest(EngineTest):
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
