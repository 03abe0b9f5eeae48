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

if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
