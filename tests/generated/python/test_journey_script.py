"""A user's script drives the running engine over its command channel: a second process of
the same user creates a project from a TIFF series with its voxel size, opens it and shows a
message; the project read back after the engine let it go holds the planes the user wrote
(tifffile's reading) and that voxel size. A process of another user that reaches the socket
gets nothing run."""
import json
import os
import shutil
import stat
import sys
import tempfile
import unittest

import numpy
import tifffile

import dorvask
from bindingtest import StartedEngineTest
from test_ipc_channel import CLIENT, replies, run_beside_frames

SERIES = (12, 40, 48)


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class ScriptJourney(StartedEngineTest):
    def write_series(self):
        folder = os.path.join(self.folder, "series")
        os.makedirs(folder)
        rng = numpy.random.default_rng(7)
        planes = rng.integers(0, 4000, size=SERIES).astype(numpy.uint16)
        for z, plane in enumerate(planes):
            tifffile.imwrite(os.path.join(folder, "cells_z%02d.tif" % z), plane)
        read = numpy.stack([tifffile.imread(os.path.join(folder, "cells_z%02d.tif" % z))
                            for z in range(SERIES[0])])
        return os.path.join(folder, "cells_z00.tif"), read

    def script(self, requests):
        return replies(run_beside_frames(self, self.driver, [sys.executable, "-c", CLIENT,
                                                             json.dumps(requests)]))

    def test_a_script_creates_opens_and_sizes_a_project_and_shows_a_message(self):
        first, planes = self.write_series()
        out = os.path.join(self.folder, "projects")
        os.makedirs(out)
        steps = self.script([
            [1, "\t".join([first, out, "cells", "", "0.25,0.5,2,9"]) + "\0"],
            [0, "cells\0"],
            [8, "Cells are\nready\0"],
        ])
        self.assertEqual(len(steps), 3)
        self.assertIn("Finished creating project.", steps[0])
        self.assertIn("Voxel size set to (0.25, 0.5, 2).", steps[0])
        self.assertEqual(steps[1], ["Opened project cells."])
        self.assertEqual(steps[2], ["Message displayed."])
        for _ in range(5):
            self.driver.Update()
        opened = self.core.GetProject()
        self.assertIsNotNone(opened)
        self.assertEqual(opened.GetProjectName(), "cells")
        path = os.path.join(out, "cells", "cells.veg")
        self.assertEqual(self.core.GetVolumeLibrary().GetEntry("cells").path, path)

        # What the user keeps, after the engine let the project go.
        self.core.CloseProjects()
        for _ in range(3):
            self.driver.Update()
        project = dorvask.OpenProject(path)
        try:
            size = project.GetVoxelSize()
            self.assertEqual((size.x, size.y, size.z), (0.25, 0.5, 2.0))
            dims = project.GetUnpaddedImageDimensions()
            self.assertEqual((dims.x, dims.y, dims.z), SERIES[::-1])
            self.assertEqual(project.GetPyramidHeight(), 0)
            block = numpy.asarray(project.GetBlockSynchronous(0, 0, dorvask.MemoryReservation(),
                                                              False))
            if block.ndim == 4:
                block = block[..., 0]
            numpy.testing.assert_array_equal(block[:SERIES[0], :SERIES[1], :SERIES[2]], planes)
        finally:
            project.Close()

    def test_another_users_process_gets_nothing_run(self):
        if os.geteuid() != 0 or not shutil.which("setpriv") or not shutil.which("nngcat"):
            self.skipTest("another user's process needs root, setpriv and nngcat")
        socket_path = os.path.join(self.runtime_folder, "Veltrin")
        self.assertTrue(stat.S_ISSOCK(os.lstat(socket_path).st_mode))
        # Even with the folder and the socket opened to everyone the peer's user is checked.
        shared = tempfile.mkdtemp(prefix="veltrin-request-")
        self.addCleanup(shutil.rmtree, shared, True)
        os.chmod(shared, 0o755)
        request = os.path.join(shared, "message.bin")
        text = b"not yours\0"
        with open(request, "wb") as f:
            f.write((8).to_bytes(4, "little") + text)
        os.chmod(request, 0o644)
        os.chmod(self.runtime_folder, 0o755)
        os.chmod(socket_path, 0o666)
        nngcat = ["nngcat", "--pair0", "--dial", "ipc://" + socket_path, "--file", request,
                  "--quoted", "--recv-timeout", "2"]
        try:
            theirs = run_beside_frames(self, self.driver, ["setpriv", "--reuid=65534",
                                                           "--regid=65534", "--clear-groups"]
                                       + nngcat, check=False)
        finally:
            os.chmod(self.runtime_folder, 0o700)
            os.chmod(socket_path, 0o600)
        self.assertNotIn("Message displayed.", theirs)
        self.assertNotIn("\\t", theirs)
        log = self.log.text()
        self.assertIn("Refused a command channel peer of another user.", log)
        self.assertNotIn("Running command 8 of the command channel.", log)
        # The user's own script is still served.
        self.assertEqual(self.script([[8, "mine\0"]]), [["Message displayed."]])
        self.assertIn("Running command 8 of the command channel.", self.log.text())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
