"""The host's side of the meeting room: in a running engine the host chooses the furniture
and the chair count and reads the chairs back as matrices, pushes a line for the TV's next
frame, switches the room off and on, and hands the progress bar's callbacks, which the
room's bar then reaches."""
import dorvask
from bindingtest import EngineTest, main


class ProgressBar(dorvask.CSharpCallback):
    def __init__(self):
        super().__init__()
        self.titles = []
        self.values = []
        self.closed = 0

    def PerformVoidCallbackStringArg(self, text):
        self.titles.append(text)

    def PerformVoidCallbackFloatArg(self, value):
        self.values.append(value)

    def PerformVoidCallback(self):
        self.closed += 1


class VRRoom(EngineTest):
    def test_the_host_seats_chairs_writes_on_the_tv_and_drives_the_progress_bar(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        room = driver.GetApp().GetCore().GetRoom()
        room.SetTableSeating(1)
        room.SetChairCount(5)
        room.PushTextline("Hello from the host")
        driver.Update()
        chairs = room.GetChairTransforms()
        self.assertEqual(len(chairs), 5)
        # (x, y) of each chair: three on the near side of the table, two across it.
        places = [(round(c.Get(3, 0), 4), round(c.Get(3, 1), 4)) for c in chairs]
        self.assertEqual(places, [(-2, -1), (-1, -1), (0, -1), (-2, 1), (-1, 1)])
        self.assertIn("Hello from the host", room.GetDisplayedLines())

        self.assertTrue(room.GetRoomVisibilityState())
        room.SetRoomVisibleState(False)
        self.assertFalse(room.GetRoomVisibilityState())
        room.SetRoomVisibleState(True)

        bar = ProgressBar()
        room.SetProgressBarCallback(bar)
        room.SetUpdateProgressBarCallback(bar)
        room.SetCloseProgressBarCallback(bar)
        room.OpenProgressBar("Export")
        self.assertTrue(room.HasProgressBar())
        room.UpdateProgressBar(0.25)
        room.UpdateProgressBar(float("nan"))
        room.CloseProgressBar()
        self.assertFalse(room.HasProgressBar())
        self.assertEqual((bar.titles, bar.values, bar.closed), (["Export"], [25.0], 1))
        room.SetProgressBarCallback(None)
        room.SetUpdateProgressBarCallback(None)
        room.SetCloseProgressBarCallback(None)
        driver.Close()
        del driver


if __name__ == "__main__":
    main()
