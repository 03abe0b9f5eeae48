"""The engine's main job from Python: a converted project opened by path, streamed by the
frames, drawn into the window, rendered off screen, written as PNG and compared with a
stored picture."""
import os
import struct
import unittest
import zlib

import numpy

import dorvask
from bindingtest import EngineTest

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "data", "frame_loop_cube.png")
SIZE = (64, 48)


def read_png(path):
    """An 8-bit RGB, non-interlaced PNG as an array (rows, columns, 3), top row first;
    decoded here so that the engine's writer is checked by code that is not its own."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 2, 0), "only 8-bit RGB is read here"
    raw = zlib.decompress(idat)
    stride = width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b = previous[x]
            c = previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + predictor) & 0xFF
        rows.append(bytes(line))
        previous = line
    return numpy.frombuffer(b"".join(rows), numpy.uint8).reshape(height, width, 3)


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class FrameLoopTest(EngineTest):
    def make_cube(self, name):
        """A one-channel project: a bright cube in the middle of a dark 16-voxel box."""
        volume = numpy.zeros((16, 16, 16), numpy.uint8)
        volume[4:12, 4:12, 4:12] = 255
        return self.write_volume_project(name, volume, dorvask.UINT8)

    def test_a_project_opened_by_path_is_rendered_and_written_as_png(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        # The pictures hold the volume alone: the meeting room is switched off.
        driver.GetApp().GetCore().GetRoom().SetRoomVisibleState(False)
        app = driver.GetApp()
        core = app.GetCore()

        # Not a project: refused with the reason, the library untouched.
        notes = os.path.join(self.folder, "notes.veg")
        with open(notes, "w") as f:
            f.write("not a project")
        self.assertFalse(app.OpenProjectByPath(notes))
        self.assertIn("it is not a project file", self.log.text())

        path = self.make_cube("cube")
        self.assertTrue(app.OpenProjectByPath(path))

        project = self.run_until_streamed(driver, core)
        self.assertEqual(project.GetProjectName(), "cube")
        driver.BringForeground()
        for _ in range(3):
            driver.Update()
        self.assertTrue(driver.IsRunningForeground())
        self.run_until_streamed(driver, core)

        image = app.OffScreenRender(SIZE, False, 60.0)
        self.assertTrue(image.Valid())
        self.assertEqual(image.GetDataType(), dorvask.Raster.RGB8)
        self.assertEqual((image.GetSize().x, image.GetSize().y), SIZE)
        output = os.path.join(self.folder, "cube.png")
        dorvask.WritePngFile(image, output, dorvask.WorkingDir, False)
        written = read_png(output)
        self.assertEqual(written.shape, (SIZE[1], SIZE[0], 3))
        # The file is upright: its first row is the raster's last (the top of the view).
        stored = numpy.asarray(image)[0]
        numpy.testing.assert_array_equal(written[::-1], stored[:, :, :3])

        if os.environ.get("VE_WRITE_REFERENCES"):
            os.makedirs(os.path.dirname(REFERENCE), exist_ok=True)
            dorvask.WritePngFile(image, REFERENCE, dorvask.WorkingDir, False)
        reference = read_png(REFERENCE).astype(numpy.int16)
        difference = numpy.abs(written.astype(numpy.int16) - reference)
        # The ray marcher jitters its start per block, so single pixels may differ; the
        # picture as a whole must not.
        self.assertLess(difference.mean(), 4.0)
        self.assertLess((difference.max(axis=2) > 48).mean(), 0.03)
        # The room's sky with the volume in the middle of the view, not a flat picture.
        self.assertGreater(written.astype(numpy.float64).std(), 5.0)

        # Bad sizes are refused, with their reason, and nothing else changes.
        for size in ((0, 10), (10, -1), (1 << 20, 4)):
            self.assertFalse(app.OffScreenRender(size, False, 60.0).Valid())
        self.assertIn("An off-screen image of", self.log.text())

        core.CloseProjects()
        driver.Close()
        del driver


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
