"""A user explores a real volume: the example job's MR head (nibabel's echo-planar example,
written as TIFF planes and converted by the example scripts, as the README runs them) is
opened in an engine started with the settings as shipped, the meeting room shown; a host
frames it and takes a picture. The picture shows the head where NumPy's perspective
projection of the planes the user converted puts it, in the room as the user sees it."""
import glob
import os
import subprocess
import sys
import unittest

import numpy
import tifffile

import dorvask
from bindingtest import StartedEngineTest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "examples"))
sys.path.insert(0, EXAMPLES)
import picture_check  # noqa: E402
import render_project  # noqa: E402

HEAD = "/usr/lib/python3/dist-packages/nibabel/tests/data/example4d.nii.gz"
SIZE = (240, 160)
FOV_Y = 30.0
RUN_SECONDS = 120


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
@unittest.skipUnless(os.path.isfile(HEAD), "python3-nibabel's example4d.nii.gz")
class ExploreJourney(StartedEngineTest):
    def convert_head(self):
        """The head's planes and the project the example scripts make of them."""
        planes = os.path.join(self.folder, "input", "head")
        os.makedirs(planes)
        for script, arguments in (("nifti_to_tiffs.py", [HEAD, planes]),
                                  ("convert_with_python.py", [planes, self.folder])):
            run = subprocess.run(["timeout", str(RUN_SECONDS), sys.executable, "-B",
                                  os.path.join(EXAMPLES, script)] + arguments,
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        stack = numpy.stack([tifffile.imread(f)
                             for f in sorted(glob.glob(os.path.join(planes, "*.tif")))])
        project = os.path.join(self.folder, "head", "head.veg")
        self.assertTrue(os.path.isfile(project))
        return stack, project

    def test_a_framed_head_shows_in_the_room_where_numpy_projects_it(self):
        self.explore(FOV_Y)

    def test_a_head_framed_from_afar_with_a_long_lens_shows_as_well(self):
        # About 8.5 m away: the octree's level of detail keeps the head in view.
        self.explore(6.0)

    def explore(self, fov_y):
        stack, project = self.convert_head()
        self.assertEqual(stack.shape, (24, 96, 128))
        driver, app, core = self.driver, self.driver.GetApp(), self.core
        room = core.GetRoom()
        self.assertTrue(room.GetRoomVisibilityState(), "the room is on as shipped")
        self.assertTrue(app.OpenProjectByPath(project))
        driver.BringForeground()
        render_project.run_frames(driver, lambda: render_project.streamed(core) is not None,
                                  RUN_SECONDS, "streaming the project")
        voxels = render_project.streamed(core)
        view = render_project.frame_volume(core, voxels, SIZE, fov_y)
        render_project.run_frames(driver, lambda: render_project.streamed(core) is not None,
                                  RUN_SECONDS, "streaming the view")
        render_project.show_structure(voxels)
        for _ in range(10):
            image = app.OffScreenRender(SIZE, False, fov_y, -1)
            if not voxels.GetOctree().GetCreateHistogram():
                break
        image = app.OffScreenRender(SIZE, False, fov_y, -1)
        self.assertTrue(image.Valid())
        if os.environ.get("VE_KEEP_PICTURES"):
            dorvask.WritePngFile(image, os.path.join(os.environ["VE_KEEP_PICTURES"],
                                                     "journey_explore_%g.png" % fov_y),
                                 dorvask.WorkingDir, False)
        # The reference: the planes as the user wrote them, at full resolution.
        volume = numpy.ascontiguousarray(stack.transpose(2, 1, 0)).astype(numpy.float64)
        size = numpy.array(volume.shape, numpy.float64)
        expected, inside = picture_check.projection(volume, 1, size, voxels, view, SIZE)
        self.assertGreater(inside.mean(), 0.3, "the framed head fills the picture")
        figure, pixels = picture_check.correlate(image, expected, inside, SIZE)
        self.assertGreater(pixels, inside.sum() // 2)
        self.assertGreater(figure, picture_check.THRESHOLD)
        # Nothing of the head lies where the projection puts none of it (the outline's
        # colour aside).
        rgb = numpy.asarray(image)[0, :, :, :3].astype(int)
        grey = (rgb.max(axis=2) - rgb.min(axis=2)) <= 8
        lit = rgb.mean(axis=2) > 40
        self.assertLess((lit & grey & ~inside).mean(), 0.01)
        self.assertGreater((lit & inside).sum(), inside.sum() // 4)
        # Framed from above, the camera stands over the ceiling: the room must not hide
        # what the host framed. From a seat inside it the room is still drawn.
        self.assertFalse(room.Encloses(dorvask.vec3(*view.position)))
        self.assertTrue(room.Encloses(dorvask.vec3(*view.target)))
        camera = core.GetCamera()
        camera.SetPosition(dorvask.vec3(0.0, -1.2, 1.6))
        camera.LookAt(dorvask.vec3(*view.target))
        camera.UpdateViewMatrix()
        seated = numpy.asarray(app.OffScreenRender(SIZE, False, fov_y, -1))[0]
        room.SetRoomVisibleState(False)
        bare = numpy.asarray(app.OffScreenRender(SIZE, False, fov_y, -1))[0]
        room.SetRoomVisibleState(True)
        walls = numpy.abs(seated.astype(int) - bare.astype(int)).max(axis=2) > 16
        self.assertGreater(walls.mean(), 0.2, "the room around a seated viewer")


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
