"""The first picture a user gets of a real file: a project of one 2-D picture shows its
face in the default view, and a render with alpha is transparent where nothing lies."""
import os
import time
import unittest

import numpy

import dorvask
from bindingtest import EngineTest

# A 512 x 512 8-bit photograph that Debian's python3-skimage ships.
CAMERA = "/usr/lib/python3/dist-packages/skimage/data/camera.png"
SIZE = (96, 64)


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
@unittest.skipUnless(os.path.isfile(CAMERA), "python3-skimage's camera.png")
class FirstPictureTest(EngineTest):
    def open_streamed(self, driver, path):
        app = driver.GetApp()
        core = app.GetCore()
        self.assertTrue(app.OpenProjectByPath(path))
        driver.BringForeground()
        deadline = time.time() + 120
        settled = 0
        while time.time() < deadline and settled < 5:
            driver.Update()
            project = core.GetProject()
            if project is None:
                continue
            voxels = project.ToVoxelProject()
            if not voxels.IsBusy() and voxels.GetOctree().GetCountOfMissingBlock() == 0:
                settled += 1
        self.assertEqual(settled, 5, "the project did not stream within two minutes")

    def render(self, with_alpha):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        # The pictures hold the volume alone: the meeting room is switched off.
        driver.GetApp().GetCore().GetRoom().SetRoomVisibleState(False)
        try:
            provider = dorvask.OpenPNGs([CAMERA])
            self.assertEqual(tuple(provider.GetSize()), (512, 512, 1))
            project = self.convert_into(provider, "camera")
            path = project.GetPathToVegFile()
            project.Close()
            self.open_streamed(driver, path)
            image = driver.GetApp().OffScreenRender(SIZE, with_alpha, 60.0)
            self.assertTrue(image.Valid())
            if os.environ.get("VE_KEEP_PICTURES"):
                dorvask.WritePngFile(image, os.path.join(os.environ["VE_KEEP_PICTURES"],
                                                         "camera_%d.png" % with_alpha),
                                     dorvask.WorkingDir, False)
            return numpy.asarray(image)[0].astype(numpy.int32)
        finally:
            driver.GetApp().GetCore().CloseProjects()
            driver.Close()
            del driver

    def test_an_alpha_render_of_one_picture_shows_its_face_on_a_transparent_ground(self):
        pixels = self.render(True)
        self.assertEqual(pixels.shape, (SIZE[1], SIZE[0], 4))
        alpha = pixels[:, :, 3]
        # Where the sky was, nothing is drawn: the corners are transparent.
        for corner in (alpha[0, 0], alpha[0, -1], alpha[-1, 0], alpha[-1, -1]):
            self.assertEqual(corner, 0)
        # The picture stands facing the seat: it covers a good part of the view, where an
        # edge-on one was a sliver a few rows high.
        covered = alpha > 0
        self.assertGreater(covered.mean(), 0.15)
        rows = numpy.flatnonzero(covered.any(axis=1))
        self.assertGreater(rows[-1] - rows[0], SIZE[1] // 3)
        # The photograph's own contrast shows, not a flat surface.
        self.assertGreater(pixels[:, :, :3][covered].std(), 10.0)

    def test_a_render_without_alpha_keeps_the_sky(self):
        pixels = self.render(False)
        self.assertEqual(pixels.shape, (SIZE[1], SIZE[0], 3))
        # The sky is drawn behind the picture: no corner is black.
        for corner in (pixels[0, 0], pixels[-1, -1]):
            self.assertGreater(corner.sum(), 60)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
