"""The menu stack from Python through a running engine: the default state at the bottom, the
menu button opening the main menu, a project viewer that brings its project and takes it
away when the project is closed, the floating panels the menus are drawn on, notices and
the confirmation prompt."""
import os
import unittest

import dorvask
from bindingtest import EngineTest


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class MenuStackTest(EngineTest):
    def test_menu_button_project_viewer_and_close(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        core = driver.GetApp().GetCore()
        menus = core.GetMenuStateMachine()
        self.assertEqual(menus.GetStateCount(), 1)
        self.assertTrue(menus.IsGivenState(dorvask.IState.Default))
        self.assertFalse(menus.IsMenuOpen())

        menus.OnMenuButton()
        self.assertTrue(menus.IsMenuOpen())
        self.assertTrue(menus.IsGivenState(dorvask.IState.MainMenu))
        self.assertEqual(menus.GetFrontState().GetMenuID(), dorvask.IState.MainMenu)
        menus.PopState()
        self.assertFalse(menus.IsDeleteComplete())
        menus.OnTick(0.016)
        self.assertTrue(menus.IsDeleteComplete())
        menus.PopState()
        self.assertEqual(menus.GetStateCount(), 1, "the last state stays")

        viewer = menus.PushProjectViewerMenuState()
        self.assertEqual(viewer.GetMenuID(), dorvask.IState.ProjectViewer)
        self.assertIsNotNone(core.GetProject())
        menus.CloseProject()
        self.assertIsNone(core.GetProject())
        self.assertTrue(menus.IsGivenState(dorvask.IState.MainMenu))

        display = menus.GetVirtualDisplay()
        self.assertTrue(display.IsViewVisible(0))
        self.assertFalse(display.IsViewVisible(7))

        # A notice shows for its time and refuses a second one meanwhile; the host takes
        # a question down through the confirmation prompt.
        self.assertTrue(menus.ShowPrompt("Saved", 1.5))
        self.assertTrue(display.IsViewVisible(7))
        self.assertFalse(menus.ShowPrompt("Again", 1.0))
        menus.OnTick(1.0)
        self.assertTrue(display.IsViewVisible(7))
        menus.OnTick(0.5)
        self.assertFalse(display.IsViewVisible(7))
        prompt = core.GetConfirmationPrompt()
        prompt.SetMessage("", "Save the results?")
        prompt.SetIsShowing(True)
        self.assertTrue(display.IsViewVisible(7))
        prompt.SetIsShowing(False)
        self.assertFalse(prompt.IsShowing())
        self.assertFalse(display.IsViewVisible(7))
        driver.Close()
        del driver


    def test_wrist_boxes_colour_switch_and_transfer_function_menus(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        core = driver.GetApp().GetCore()
        menus = core.GetMenuStateMachine()
        wrist = menus.GetWristMenu()
        self.assertIsNotNone(wrist)
        # Without a panel the boxes change nothing, from the host either.
        self.assertIsNone(wrist.GetPanel())
        wrist.Refresh()
        wrist.SetChannelChecked(0, True)

        # Without a volume project both menus stay empty and harmless.
        self.assertIsNone(core.GetCurrentProject())
        colours = menus.PushColorSwitchMenuState()
        self.assertEqual(colours.GetMenuID(), dorvask.IState.ColorSwitch)
        self.assertEqual(colours.GetChannelCount(), 0)
        self.assertIsNone(colours.GetRoot())
        menus.OnTick(0.016)
        menus.PopState()
        menus.OnTick(0.016)
        editor = menus.PushTransferFunctionMenuState()
        self.assertEqual(editor.GetMenuID(), dorvask.IState.TransferFunction)
        self.assertIsNone(editor.GetRoot())
        self.assertEqual(editor.GetCurrentPresetName(), "")
        menus.OnTick(0.016)
        menus.PopState()
        menus.OnTick(0.016)
        hue = dorvask.TransferFunctionMenuState.HueColor(60.0)
        self.assertAlmostEqual(hue.x, 1.0, places=5)
        self.assertAlmostEqual(hue.y, 1.0, places=5)
        self.assertEqual(hue.z, 0.0)
        driver.Close()
        del driver

    def test_tool_grid_and_voice_prompt(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        core = driver.GetApp().GetCore()
        menus = core.GetMenuStateMachine()
        grid = menus.PushToolSelectionMenuState()
        self.assertEqual(grid.GetMenuID(), dorvask.IState.ToolSelection)
        self.assertTrue(menus.IsGivenState(dorvask.IState.ToolSelection))
        # A tool the tool chain does not hold changes nothing.
        menus.SetTool(True, "NoSuchTool")
        menus.ToolListClosed()

        voice = core.GetVoicePrompt()
        voice.SetTitle("Dictate new label:")
        voice.SetCancelLabel("Cancel")
        voice.SetAcceptLabel("Save")
        voice.SetMaxRecordingSeconds(-1.0)
        voice.Show()
        self.assertTrue(voice.GetIsShown())
        self.assertTrue(menus.GetVirtualDisplay().IsViewVisible(7))
        self.assertEqual(voice.GetText(), "Press mic to start")
        self.assertEqual(voice.CleanTranscription("a\tb\x01"), "a b")
        voice.Reset()
        self.assertFalse(voice.GetIsShown())
        self.assertEqual(voice.GetText(), "")
        driver.Close()
        del driver

    def test_multiple_choice_question(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        menus = driver.GetApp().GetCore().GetMenuStateMachine()
        quiz = menus.PushMultipleChoiceMenuState()
        self.assertEqual(quiz.GetMenuID(), dorvask.IState.MultipleChoice)
        quiz.SetQuestion(["5 \u00b5m", "caf\u00e9"], "Which?", 1, 2, "caf\u00e9")
        menus.OnTick(0.016)
        self.assertEqual(list(quiz.GetChoices()), ["5 \u00b5m", "caf\u00e9"])
        self.assertEqual(quiz.GetSelected(), "caf\u00e9")
        self.assertEqual(quiz.GetQuestion(), "Which?")
        driver.Close()
        del driver

    def test_help_menu_opens_over_the_base_state(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        app = driver.GetApp()
        menus = app.GetCore().GetMenuStateMachine()
        menus.OnMenuButton()
        self.assertTrue(menus.IsGivenState(dorvask.IState.MainMenu))
        menus.SetIsMenuOpen(False)
        app.OpenHelpMenu()
        self.assertTrue(menus.IsGivenState(dorvask.IState.Help))
        self.assertEqual(menus.GetStateCount(), 2)
        self.assertTrue(menus.IsMenuOpen())
        self.assertTrue(menus.GetVirtualDisplay().IsViewVisible(0))
        driver.Close()
        del driver

    def test_mesh_review_without_a_project_is_inert(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        menus = driver.GetApp().GetCore().GetMenuStateMachine()
        review = menus.PushMeshReviewMenuState()
        menus.OnTick(0.016)
        self.assertEqual(review.GetMenuID(), dorvask.IState.Default)
        self.assertEqual(review.GetSortColumn(), dorvask.MeshReviewMenuState.ByName)
        self.assertEqual(dorvask.MeshReviewMenuState.StatusText(2), "Bad")
        self.assertEqual(review.AbbreviateName("short"), "short")
        driver.Close()
        del driver

    def test_main_menu_sorts_and_lays_out_the_library(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        menus = driver.GetApp().GetCore().GetMenuStateMachine()
        main = menus.PushMainMenuState()
        menus.OnTick(0.016)
        self.assertEqual(main.GetMenuID(), dorvask.IState.MainMenu)
        self.assertEqual(main.GetCurrentDirectory(), "")
        self.assertEqual(main.GetSortDescending(), 0)
        self.assertFalse(main.GetTwoProjectMode())
        folder = dorvask.MainMenuItem()
        folder.type = dorvask.MainMenuItemType_Folder
        folder.name = "zoo"
        project = dorvask.MainMenuItem()
        project.name = "apple"
        self.assertTrue(dorvask.CompareMainMenuItems(folder, project, 1))
        grid = dorvask.GridFor(1000.0)
        self.assertEqual(grid.columns, 3)
        self.assertAlmostEqual(grid.pitch, 299.75, places=3)
        self.assertEqual(dorvask.LetterKey("7 Sisters"), "#")
        driver.Close()
        del driver

if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
