"""The examples as a user runs them, on damaged inputs and projects: each run ends, and
what went wrong is on its standard error, never an empty error line."""
import os
import re
import struct
import subprocess
import sys
import unittest

import numpy
import tifffile

import dorvask
from bindingtest import EngineTest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.normpath(os.path.join(HERE, "..", "..", "..", "examples"))
# Far above what a run takes on a busy machine; a run that waits for ever fails here.
RUN_SECONDS = 240


def make_blocks_project(folder, name):
    """A finished one-channel project of nine 16-voxel blocks (the root and its eight
    leaves), each leaf a bright cube on a dark ground."""
    project = dorvask.CreateProject(folder, name, False)
    project.Init(dorvask.UINT8, dorvask.SingleChannel, (16, 16, 16), 1, 1)
    project.SetVoxelSize(1.0, 1.0, 1.0)
    block = numpy.full((16, 16, 16), 20, numpy.uint8)
    block[4:12, 4:12, 4:12] = 230
    for path in range(9):
        raster = dorvask.GetRasterFromNumpyArray(block)
        assert project.AddBlock(raster, 0, path, dorvask.MemoryReservation(), False)
    project.Wait()
    project.FinilizeConversion()
    path = project.GetPathToVegFile()
    project.Close()
    return path


def damage_block_record(path, block):
    """Overwrites the end marker of a block's record; the index still names the block."""
    with open(path, "r+b") as f:
        f.seek(-12, os.SEEK_END)
        (index,) = struct.unpack("<Q", f.read(8))
        f.seek(index + 12 + 8 * block)
        (entry,) = struct.unpack("<Q", f.read(8))
        f.seek(entry + 4)
        (body,) = struct.unpack("<i", f.read(4))
        f.seek(entry + 20 + body)
        f.write(b"\0\0\0\0")


def error_lines(text):
    return [line for line in text.splitlines() if line.startswith("E: ")]


class ExamplesTest(EngineTest):
    def run_example(self, script, *arguments):
        try:
            return subprocess.run([sys.executable, "-B", os.path.join(EXAMPLES, script)] +
                                  list(arguments), capture_output=True, text=True,
                                  timeout=RUN_SECONDS)
        except subprocess.TimeoutExpired as expired:
            self.fail("%s did not end within %d s:\n%s" % (script, RUN_SECONDS, expired.stderr))

    def assert_reasons_shown(self, run):
        errors = error_lines(run.stderr)
        self.assertTrue(errors, run.stderr)
        # Messages logged by the engine's workers keep their text.
        for line in errors:
            self.assertGreater(len(line.strip()), len("E:"), run.stderr)

    def test_a_conversion_of_a_damaged_stack_ends_with_its_reason(self):
        stack = os.path.join(self.folder, "stack")
        os.makedirs(stack)
        for z in range(6):
            plane = numpy.full((40, 48), 100 * z, numpy.uint16)
            tifffile.imwrite(os.path.join(stack, "plane_z%02d.tif" % z), plane)
        # One file of the series lost its pixels, as a copy cut short does.
        damaged = os.path.join(stack, "plane_z03.tif")
        with open(damaged, "r+b") as f:
            f.truncate(200)
        run = self.run_example("convert_with_python.py", stack, self.folder)
        self.assertNotEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assert_reasons_shown(run)
        self.assertIn("plane_z03.tif", run.stderr)

    def write_small_stack(self):
        """A 16-bit TIFF stack of a bright ball, a dim off-centre cube and a ramp."""
        stack = os.path.join(self.folder, "small")
        os.makedirs(stack)
        z, y, x = numpy.mgrid[:24, :40, :48]
        volume = (40 * x).astype(numpy.uint16)
        volume[(x - 30) ** 2 + (y - 20) ** 2 + (z - 12) ** 2 < 64] = 30000
        volume[4:10, 6:14, 6:16] = 12000
        for plane in range(24):
            tifffile.imwrite(os.path.join(stack, "small_z%02d.tif" % plane), volume[plane])
        return stack

    @unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
    def test_the_example_job_pictures_a_converted_stack_and_says_only_what_a_user_reads(self):
        # No sound card, as on most machines that run this: ALSA finds no device.
        empty = os.path.join(self.folder, "asound.conf")
        open(empty, "w").close()
        saved = {n: os.environ.get(n) for n in ("ALSA_CONFIG_PATH", "ALSOFT_DRIVERS")}
        for name, value in saved.items():
            self.addCleanup(lambda n=name, v=value: os.environ.pop(n, None) if v is None
                            else os.environ.__setitem__(n, v))
        os.environ["ALSA_CONFIG_PATH"] = empty
        os.environ["ALSOFT_DRIVERS"] = "alsa"

        projects = os.path.join(self.folder, "projects")
        os.makedirs(projects)
        converted = self.run_example("convert_with_python.py", self.write_small_stack(),
                                     projects)
        self.assertEqual(converted.returncode, 0, converted.stdout + converted.stderr)
        project = os.path.join(projects, "small", "small.veg")
        picture = os.path.join(self.folder, "small.png")
        run = self.run_example("render_project.py", project, picture, "240", "160")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertTrue(os.path.isfile(picture))
        figures = re.findall(r"rank correlation ([0-9.]+) over ([0-9]+) pixels", run.stdout)
        self.assertEqual(len(figures), 1, run.stdout)
        self.assertGreater(float(figures[0][0]), 0.75, run.stdout)
        self.assertGreater(int(figures[0][1]), 240 * 160 // 10, run.stdout)
        lines = (run.stdout + run.stderr).splitlines()
        for chatter in ("ALSA lib", "AL lib:", "Shader source", "Unknown event"):
            self.assertFalse([l for l in lines if chatter in l], run.stdout + run.stderr)
        self.assertEqual(len([l for l in lines if "No audio output device" in l]), 1,
                         run.stderr)
        # Menu pushes and pops are the only lines the engine itself writes to standard
        # output; the rest is the script's.
        engine = [l for l in run.stdout.splitlines() if re.match(r"(Push|Pop)State: ", l)]
        self.assertTrue(all(re.fullmatch(r"(Push|Pop)State: [0-9]+", l) for l in engine))

    def test_a_picture_without_a_display_fails_with_its_cause(self):
        project = make_blocks_project(self.folder, "nodisplay")
        picture = os.path.join(self.folder, "nodisplay.png")
        display = os.environ.pop("DISPLAY", None)
        if display is not None:
            self.addCleanup(os.environ.__setitem__, "DISPLAY", display)
        run = self.run_example("render_project.py", project, picture, "96", "64")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("no X display", run.stderr)
        self.assertNotIn("Rendered", run.stdout)
        self.assertFalse(os.path.exists(picture))

    @unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
    def test_a_project_with_a_damaged_block_is_rendered_with_the_reason(self):
        project = make_blocks_project(self.folder, "hurt")
        damage_block_record(project, 3)
        picture = os.path.join(self.folder, "hurt.png")
        run = self.run_example("render_project.py", project, picture, "96", "64")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertTrue(os.path.isfile(picture))
        self.assert_reasons_shown(run)
        self.assertIn("Block 3 of frame 0 of %s could not be read" % project, run.stderr)

    @unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
    def test_a_project_cut_short_is_rendered_with_a_warning(self):
        project = make_blocks_project(self.folder, "cut")
        size = os.path.getsize(project)
        with open(project, "r+b") as f:
            f.truncate(size - 100)
        picture = os.path.join(self.folder, "cut.png")
        run = self.run_example("render_project.py", project, picture, "96", "64")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertTrue(os.path.isfile(picture))
        self.assertIn("W: ", run.stderr)
        self.assertIn(project, run.stderr)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
