"""Presenting from Python through a running engine: exhibit mode and its screen saver, the
teleprompter's scripts and panel, the viewer podium's texts and the mirrored menu built
from a shared narration menu state."""
import os
import unittest

import dorvask
from bindingtest import EngineTest


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class PresentingTest(EngineTest):
    def test_screen_saver_teleprompter_podium_and_mirror(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        core = driver.GetApp().GetCore()

        saver = core.GetScreenSaver()
        self.assertFalse(saver.GetIsExhibitMode())
        saver.SetIsExhibitMode(True)
        self.assertTrue(saver.GetIsExhibitMode())
        # The desktop is no headset: a still monitor never starts the screen saver.
        for _ in range(20):
            saver.Update(1.0)
        self.assertFalse(saver.GetIsScreenSaverOn())
        saver.SetIsExhibitMode(False)
        self.assertEqual(list(dorvask.ScreenSaver.SplitKeywords(",brain , heart")),
                         ["", "brain", "heart"])

        prompter = core.GetTeleprompter()
        self.assertEqual(prompter.GetScriptName(), "")
        self.assertFalse(prompter.IsVisible())
        prompter.SetVisible(True)
        self.assertTrue(prompter.IsVisible())
        self.assertFalse(prompter.GetAutoScroll())
        prompter.ToggleAutoScroll()
        self.assertTrue(prompter.GetAutoScroll())
        prompter.SetVisible(False)
        self.assertEqual(dorvask.Teleprompter.FontStyleName(4), "Smaller")
        self.assertEqual(dorvask.Teleprompter.CleanText("a\nb"), "a<n>b")

        menus = core.GetMenuStateMachine()
        menus.ReloadViewerPodium()
        menus.UpdateCurrentPresentationTime()
        menus.UpdatePlaybackSpeed()
        self.assertEqual(dorvask.MenuStateMachine.PodiumTimeText(65.7), "1:05")
        menus.UpdateNarrationMenuState(0x0301)
        self.assertEqual(menus.GetMirroredUser(), 3)
        self.assertTrue(menus.IsMenuMirrored())
        self.assertEqual(menus.GetMirroredState().GetMenuID(), dorvask.IState.MainMenu)
        menus.UpdateNarrationMenuState(0xFF01)
        self.assertEqual(menus.GetMirroredUser(), 3, "an owner outside the slots is ignored")
        menus.UpdateNarrationMenuState(0)
        self.assertFalse(menus.IsMenuMirrored())


if __name__ == "__main__":
    unittest.main()
