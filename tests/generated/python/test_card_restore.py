"""A card restored in a running engine with two projects in its volume library: the
projects reopen as the card names them, the three topmost menu states are the default,
the project viewer and the volume action menu, and the user stands where the card was
taken; a card without a pose reopens its project and leaves the user and the camera where
they stand, while opening a project by its path still seats the user."""
import os
import unittest

import dorvask
from bindingtest import EngineTest
from bindingtest import driver_frames as frames

DIMS = (32, 32, 32)


def position(v):
    return (v.x, v.y, v.z)


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class CardRestoreTest(EngineTest):
    def assert_near(self, got, want):
        for g, w in zip(got, want):
            self.assertAlmostEqual(g, w, places=3, msg="%s against %s" % (got, want))

    def test_a_card_reopens_its_projects_and_puts_the_user_where_it_was_taken(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        app = driver.GetApp()
        core = app.GetCore()
        try:
            paths = {name: self.write_dim_block_project(name, DIMS) for name in ("brain", "heart")}
            # The library learns both projects by opening them.
            for name in ("heart", "brain"):
                self.assertTrue(app.OpenProjectByPath(paths[name]))
                self.assertTrue(frames(driver, lambda: core.GetProject() is not None and
                                       core.GetProject().GetProjectName() == name, 60), name)
            library = core.GetVolumeLibrary()
            self.assertTrue(library.HasEntry("brain") and library.HasEntry("heart"))
            cards = core.GetCardManager()
            # Where an opening seats the user, and the way the camera looks from there.
            seat = position(cards.CreateCard().m_user_position)
            seat_forward = position(core.GetCamera().GetForward())

            card = dorvask.CardRecord()
            card.m_projectName = "heart"
            card.m_has_2 = True
            card.m_projectName_2 = "brain"
            card.m_hasPose = True
            card.m_user_position = dorvask.vec3(1.5, -2.0, 1.25)
            # Looking along +x, level: the view's -z turned onto +x.
            card.m_user_rotation = dorvask.quat(0.5, 0.5, -0.5, -0.5)
            card.m_scene_position = dorvask.vec3(0.0, 1.0, 1.0)
            card.m_currentFrame = 0
            cards.RestoreState(card, False, False)
            # Alone, the card applies at the next frame.
            self.assertTrue(frames(driver, lambda: core.GetProject() is not None and
                                   core.GetProject().GetProjectName() == "heart" and
                                   core.GetAttachedProject() is not None, 60))
            for _ in range(3):
                driver.Update()
            self.assertEqual(core.GetAttachedProject().GetProjectName(), "brain")
            self.assertFalse(cards.GetIsRestoringSharedCard()[0])
            # A card taken now records the tracked world position.
            tracked = cards.CreateCard().m_user_position
            for got, want in zip((tracked.x, tracked.y, tracked.z), (1.5, -2.0, 1.25)):
                self.assertAlmostEqual(got, want, places=3)
            menus = core.GetMenuStateMachine()
            self.assertGreaterEqual(menus.GetStateCount(), 3)
            self.assertTrue(menus.IsProjectBaseState(), "the volume action menu is on top")
            # Both libraries' entries are still there.
            self.assertTrue(library.HasEntry("brain") and library.HasEntry("heart"))

            # The camera looks along the card's view.
            self.assert_near(position(core.GetCamera().GetForward()), (1.0, 0.0, 0.0))

            # A card without a pose reopens its project at its first frame and leaves the
            # user where the posed card put them, looking the same way.
            plain = dorvask.CardRecord()
            plain.m_projectName = "brain"
            cards.RestoreState(plain, False, False)
            self.assertTrue(frames(driver, lambda: core.GetProject() is not None and
                                   core.GetProject().GetProjectName() == "brain", 60))
            for _ in range(3):
                driver.Update()
            self.assertTrue(menus.IsProjectBaseState())
            self.assertTrue(library.HasEntry("brain") and library.HasEntry("heart"))
            self.assert_near(position(cards.CreateCard().m_user_position), (1.5, -2.0, 1.25))
            self.assert_near(position(core.GetCamera().GetForward()), (1.0, 0.0, 0.0))
            self.assertFalse(cards.GetIsKeepingUserPlace())

            # Opening a project by its path seats the user again.
            self.assertTrue(app.OpenProjectByPath(paths["heart"]))
            self.assertTrue(frames(driver, lambda: core.GetProject() is not None and
                                   core.GetProject().GetProjectName() == "heart", 60))
            for _ in range(3):
                driver.Update()
            self.assert_near(position(cards.CreateCard().m_user_position), seat)
            self.assert_near(position(core.GetCamera().GetForward()), seat_forward)
        finally:
            core.CloseProjects()
            driver.Close()
            del driver


if __name__ == "__main__":
    import bindingtest
    bindingtest.main()
