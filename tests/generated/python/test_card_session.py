"""A saved view shared with a session: a session server and two engine processes under one
X display, inside a private user and network namespace (`unshare -rn`). Both engines know
the projects "brain" and "heart" from their libraries and have nothing open. Engine A
restores a card of the two while connected: it shares the names and waits, engine B opens
them as the room names them, and A opens them once the room has them. The same card again
shares nothing. A project name "../x" from a peer opens nothing in B, deletes none of its
library entries, and a card B saves then lies in its pictures folder."""
import os
import unittest

import meeting_rig
from bindingtest import EngineTest

DIMS = (32, 32, 32)

ENGINE = r"""
import numpy
brain, heart = args
cards = core.GetCardManager()

def wait_for_word():
    # The frames go on while the test's next step is awaited.
    while not select.select([sys.stdin], [], [], 0)[0]:
        driver.Update()
    return sys.stdin.readline().strip()

def named(project):
    return project is not None and project.GetProjectName()

def both_open():
    return named(core.GetProject()) == "brain" and named(core.GetAttachedProject()) == "heart"

# The library learns both projects by opening them; then nothing is open.
for name, path in (("heart", heart), ("brain", brain)):
    app.OpenProjectByPath(path)
    frames(lambda: named(core.GetProject()) == name, 60)
library = core.GetVolumeLibrary()
known = library.HasEntry("brain") and library.HasEntry("heart")
core.CloseProjects()
frames(lambda: core.GetProject() is None, 10)

found, _ = join()
say(known=known, found=found, slot=client.GetUserId())

if role == "A":
    card = dorvask.CardRecord()
    card.m_projectName = "brain"
    card.m_has_2 = True
    card.m_projectName_2 = "heart"
    card.m_hasPose = True
    card.m_user_position = dorvask.vec3(0.5, -1.0, 1.5)
    card.m_user_rotation = dorvask.quat(1.0, 0.0, 0.0, 0.0)
    card.m_scene_scale = dorvask.vec3(1.0, 1.0, 1.0)
    cards.RestoreState(card, False, False)
    pending = cards.GetIsRestoringSharedCard()[0]
    # Nothing opened yet: the card waits in the manager until the room names the projects.
    early = both_open()
    opened = frames(both_open, 90)
    for _ in range(5):
        driver.Update()
    cards.RestoreState(card, False, False)
    again = cards.GetIsRestoringSharedCard()[0]
    frames(lambda: False, 1)
    say(pending=pending, early=early, opened=opened, again=again, still=both_open())
    wait_for_word()
    client.UpdateOpenedProject("../x")
    frames(lambda: False, 2)
    say(sent=True)
else:
    followed = frames(both_open, 90)
    say(followed=followed)
    wait_for_word()
    frames(lambda: False, 4)
    entries = [n for n in ("brain", "heart") if library.HasEntry(n)]
    picture = numpy.zeros((1, 6, 10, 3), numpy.uint8)
    path = cards.SaveCard(cards.CreateCard(), dorvask.GetRasterFromNumpyArray(picture))
    frames(lambda: False, 2)
    say(entries=entries, current=named(core.GetProject()), picture=path)
wait_for_word()
core.CloseProjects()
client.Disconnect()
driver.Close()
"""

ROOM = r"""
def start_engine(role, home):
    return start(role, home, args, seconds=240,
                 XDG_PICTURES_DIR=os.path.join(home, "Pictures"))

b = start_engine("B", home_b)
a = None
try:
    out["b joined"] = line(b)
    a = start_engine("A", home_a)
    out["a joined"] = line(a)
    out["a"] = line(a)
    out["b"] = line(b)
    out["a sent"] = ask(a, "next")
    out["b after"] = ask(b, "next")
finally:
    leave(a, b)
print(json.dumps(out))
"""


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class ACardSharedWithASession(EngineTest):
    def test_a_card_for_other_projects_is_shared_and_opened_by_every_engine(self):
        brain = self.write_dim_block_project("brain", DIMS)
        heart = self.write_dim_block_project("heart", DIMS)
        out, logs, homes = meeting_rig.run_room(self, ROOM, ENGINE, [brain, heart], seconds=300)
        for joined in ("b joined", "a joined"):
            self.assertTrue(out[joined]["known"], logs)
            self.assertTrue(out[joined]["found"], logs)
        a, b = out["a"], out["b"]
        self.assertTrue(a["pending"], "the card waits for the room")
        self.assertFalse(a["early"], "nothing opens before the room names the projects")
        self.assertTrue(b["followed"], "B opens the projects the room names" + logs)
        self.assertTrue(a["opened"], "A opens them once the room has them" + logs)
        self.assertFalse(a["again"], "the same names share nothing")
        self.assertTrue(a["still"])
        self.assertTrue(out["a sent"]["sent"])
        after = out["b after"]
        self.assertIsNotNone(after, logs)
        self.assertEqual(after["entries"], ["brain", "heart"], "a peer's name deletes nothing")
        # B follows the room away from its project; no project takes the peer's name.
        self.assertNotEqual(after["current"], "../x")
        # Every file of B's home lies where the engine keeps its own.
        pictures = os.path.join(homes[1], "Pictures", "Veltrin")
        saved = os.path.normpath(os.path.join(pictures, after["picture"]))
        self.assertTrue(saved.startswith(pictures + os.sep), after["picture"])
        self.assertTrue(os.path.isfile(saved), saved)
        for top in os.listdir(homes[1]):
            self.assertIn(top, {".config", ".local", "Pictures", "engine.log", ".cache"}, top)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "x")))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
