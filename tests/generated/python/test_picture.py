"""The picture of the example job: a converted volume whose structure is known (a shell,
two spheres of different intensities and a gradient) rendered as examples/render_project.py
renders it, against a maximum-intensity projection that NumPy computes over the same
voxels with the same window, after the same placement. The user's settings stay as they
were."""
import math
import os
import sys
import unittest

import numpy

import dorvask
from bindingtest import EngineTest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "examples"))
import picture_check  # noqa: E402
import render_project  # noqa: E402

SIZE = (160, 120)
# A narrow view from far away: the projection's scale varies by a few percent between the
# volume's front and back, which the comparison over the middle plane tolerates.
FOV_Y = 8.0
# (x, y, z) voxels; NumPy holds them as [z, y, x].
DIMS = (40, 32, 48)
CORRELATION = 0.9


def structured_volume():
    """A shell, a dim and a bright sphere, and a gradient along x under them."""
    z, y, x = numpy.mgrid[:DIMS[2], :DIMS[1], :DIMS[0]].astype(numpy.float64)
    volume = numpy.zeros((DIMS[2], DIMS[1], DIMS[0]), numpy.uint16)
    shell = numpy.sqrt((x - 20) ** 2 + (y - 16) ** 2 + (z - 32) ** 2)
    volume[(shell > 9) & (shell < 12)] = 40000
    volume[numpy.sqrt((x - 10) ** 2 + (y - 16) ** 2 + (z - 12) ** 2) < 6] = 32000
    volume[numpy.sqrt((x - 30) ** 2 + (y - 16) ** 2 + (z - 12) ** 2) < 6] = 56000
    slab = (z >= 1) & (z < 4)
    volume[slab] = (2000 + 800 * x[slab]).astype(numpy.uint16)
    return volume


def native_window(render):
    """The window slider as the shader receives it: stored on a log scale between its
    limits (min(e^v - e^lo) / (e^hi - e^lo), e^hi) per end)."""
    slider = render.FindVec2Slider("Window")
    lo, hi = -4.0, 0.0
    return [min((math.exp(v) - math.exp(lo)) / (math.exp(hi) - math.exp(lo)), math.exp(hi))
            for v in (slider.value.x, slider.value.y)]


def correlation(a, b):
    a = a.astype(numpy.float64).ravel() - a.mean()
    b = b.astype(numpy.float64).ravel() - b.mean()
    norm = math.sqrt((a * a).sum() * (b * b).sum())
    return (a * b).sum() / norm if norm > 0 else 0.0


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class PictureTest(EngineTest):
    def make_project(self, volume):
        project = dorvask.CreateProject(self.folder, "structure", False)
        project.Init(dorvask.UINT16, dorvask.SingleChannel, DIMS, 1, 0)
        project.SetVoxelSize(1.0, 1.0, 1.0)
        block = dorvask.GetRasterFromNumpyArray(volume)
        self.assertTrue(project.AddBlock(block, 0, 0, dorvask.MemoryReservation(), False))
        project.Wait()
        project.FinilizeConversion()
        path = project.GetPathToVegFile()
        project.Close()
        return path

    def expected_picture(self, core, volume, window):
        """The projection of the voxels along the view, windowed, where the middle plane of
        the volume lies in the picture; the bottom row first, as the engine's raster."""
        voxels = core.GetProject().ToVoxelProject()
        transformation = voxels.GetTransformation()
        low, high = dorvask.vec3(), dorvask.vec3()
        transformation.GetBoundingBox(low, high)
        low = numpy.array([low.x, low.y, low.z])
        high = numpy.array([high.x, high.y, high.z])
        camera = core.GetCamera()
        eye = numpy.array([camera.GetPosition().x, camera.GetPosition().y, camera.GetPosition().z])
        forward = numpy.array([camera.GetForward().x, camera.GetForward().y, camera.GetForward().z])
        self.assertAlmostEqual(forward[1], 1.0, places=4)
        centre = transformation.LocalToWorld(dorvask.vec3(*((low + high) / 2)))
        centre = numpy.array([centre.x, centre.y, centre.z])

        def to_voxel(world):
            local = transformation.WorldToLocal(dorvask.vec3(*world))
            return (numpy.array([local.x, local.y, local.z]) - low) / (high - low) * DIMS

        # The voxel axis that runs along the view is projected away.
        step = to_voxel(centre + [0.0, 0.1, 0.0]) - to_voxel(centre)
        axis = int(numpy.argmax(numpy.abs(step)))
        projected = volume.max(axis=2 - axis)  # NumPy's axes are z, y, x
        kept = [a for a in range(3) if a != axis]

        tan_y = math.tan(math.radians(FOV_Y) / 2)
        tan_x = tan_y * SIZE[0] / SIZE[1]
        picture = numpy.zeros((SIZE[1], SIZE[0]))
        t = (numpy.asarray(projected, numpy.float64) / 65535.0 - window[0]) / max(
            window[1] - window[0], 1e-6)
        # The volume is blended into the picture as it is computed, without sRGB encoding.
        shade = numpy.clip(t, 0.0, 1.0) * 255.0
        shade[projected == 0] = 0.0
        for row in range(SIZE[1]):
            for column in range(SIZE[0]):
                nx = (column + 0.5) / SIZE[0] * 2 - 1
                ny = (row + 0.5) / SIZE[1] * 2 - 1
                direction = forward + [nx * tan_x, 0.0, 0.0] + [0.0, 0.0, ny * tan_y]
                world = eye + direction * (centre[1] - eye[1]) / direction[1]
                v = to_voxel(world)
                i, j = int(math.floor(v[kept[0]])), int(math.floor(v[kept[1]]))
                if 0 <= i < DIMS[kept[0]] and 0 <= j < DIMS[kept[1]]:
                    # projected is indexed by the remaining NumPy axes, the higher
                    # voxel axis first.
                    picture[row, column] = shade[j, i]
        return picture

    def test_the_picture_is_the_windowed_projection_of_the_voxels(self):
        self.check_picture(structured_volume())

    def test_sixteen_bit_values_below_256_are_windowed_as_well(self):
        # The same structure at values of 7 .. 218: all of them lie in the first of the
        # histogram's 256 bins over the 16-bit range.
        volume = structured_volume() // 256
        self.assertLessEqual(int(volume.max()), 254)
        self.check_picture(volume)

    def check_picture(self, volume):
        path = self.make_project(volume)
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        # The meeting room as shipped: the example hides it for its pictures alone.
        app = driver.GetApp()
        core = app.GetCore()
        settings = self.saved_settings()
        try:
            self.assertTrue(app.OpenProjectByPath(path))
            image, view = render_project.render_picture(driver, app, SIZE, FOV_Y)
            self.assertTrue(image.Valid())
            rgb = numpy.asarray(image)[0, :, :, :3].astype(numpy.float64)
            picture = rgb.mean(axis=2)
            # The project's bounding box is drawn in its own colour: the volume is grey.
            grey = numpy.abs(rgb[:, :, 2] - rgb[:, :, 0]) <= 8
            render = core.GetProject().ToVoxelProject().GetRenderSchemes().GetCurrentRender()
            window = native_window(render)
            self.assertLess(window[1] - window[0], 0.9, "the automatic window narrowed it")
            expected = self.expected_picture(core, volume, window)
            if os.environ.get("VE_WRITE_PICTURES"):
                out = os.environ["VE_WRITE_PICTURES"]
                dorvask.WritePngFile(image, os.path.join(out, "picture.png"), dorvask.WorkingDir,
                                     False)
                numpy.save(os.path.join(out, "expected.npy"), expected)
            self.assertGreater(correlation(picture[grey], expected[grey]), CORRELATION)
            # The example's own check of its pictures agrees, and tells a blank or a
            # misplaced picture from this one.
            voxels = core.GetProject().ToVoxelProject()
            figure, pixels = picture_check.compare(image, voxels, path, view, SIZE)
            self.assertGreater(figure, picture_check.THRESHOLD)
            self.assertGreater(pixels, SIZE[0] * SIZE[1] // 10)
            shown = numpy.array(numpy.asarray(image), copy=True)
            blank = numpy.full_like(shown, 197)
            moved = numpy.roll(shown, SIZE[0] // 4, axis=2)
            for wrong in (blank, moved):
                self.assertLess(picture_check.compare(wrong, voxels, path, view, SIZE)[0],
                                picture_check.THRESHOLD)
            # Each object shows where the projection has it, in its own shade.
            for name, (x, z) in {"dim sphere": (10, 12), "bright sphere": (30, 12),
                                 "shell": (20, 42), "gradient": (35, 2)}.items():
                # The pixels where the expected picture shows this object: near its centre.
                region = self.region_of(core, x, z)
                seen = picture[region].mean()
                wanted = expected[region].mean()
                self.assertGreater(wanted, 30, name)
                self.assertLess(abs(seen - wanted), 40, name)
            # The comparison tells a white block of the volume's outline from the picture.
            block = numpy.where(expected > 0, 255.0, 0.0)
            self.assertLess(correlation(block[grey], expected[grey]), CORRELATION)
        finally:
            core.CloseProjects()
            driver.Close()
            del driver
        self.assertEqual(self.saved_settings(), settings, "the user's settings are unchanged")

    def test_the_hosts_framing_holds_across_frames(self):
        # The example's own framing (the volume fills the picture), then five frames: the
        # same picture of the volume, and the camera where the host put it.
        path = self.make_project(structured_volume())
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        app = driver.GetApp()
        core = app.GetCore()
        try:
            self.assertTrue(app.OpenProjectByPath(path))
            image, view = render_project.render_picture(driver, app, SIZE)
            shown = numpy.array(numpy.asarray(image), copy=True).astype(int)
            for _ in range(5):
                driver.Update()
            position = core.GetCamera().GetPosition()
            self.assertLess(numpy.abs(numpy.array([position.x, position.y, position.z]) -
                                      view.position).max(), 1e-4)
            again = numpy.asarray(render_project.take_picture(app, SIZE, view.fov_y)).astype(int)
            # The outline, drawn in colour, fades in and out meanwhile: the volume's grey
            # pixels are compared.
            grey = lambda p: (p[0, :, :, :3].max(axis=2) - p[0, :, :, :3].min(axis=2)) <= 8
            kept = grey(shown) & grey(again)
            difference = numpy.abs(again[0, :, :, :3] - shown[0, :, :, :3]).max(axis=2)[kept]
            self.assertGreater(kept.mean(), 0.5)
            self.assertGreater(shown[0, :, :, :3][kept].mean(), 5, "the picture shows the volume")
            self.assertLessEqual(numpy.percentile(difference, 99), 3)
            self.assertLess((difference > 3).mean(), 0.01)
            voxels = core.GetProject().ToVoxelProject()
            self.assertGreater(picture_check.compare(again, voxels, path, view, SIZE)[0],
                               picture_check.THRESHOLD)
        finally:
            core.CloseProjects()
            driver.Close()
            del driver

    def region_of(self, core, x, z):
        """The pixels around the projection of voxel column (x, z) of the middle plane."""
        voxels = core.GetProject().ToVoxelProject()
        transformation = voxels.GetTransformation()
        low, high = dorvask.vec3(), dorvask.vec3()
        transformation.GetBoundingBox(low, high)
        local = dorvask.vec3(low.x + (x + 0.5) / DIMS[0] * (high.x - low.x),
                             (low.y + high.y) / 2,
                             low.z + (z + 0.5) / DIMS[2] * (high.z - low.z))
        world = transformation.LocalToWorld(local)
        camera = core.GetCamera()
        eye = camera.GetPosition()
        tan_y = math.tan(math.radians(FOV_Y) / 2)
        tan_x = tan_y * SIZE[0] / SIZE[1]
        depth = world.y - eye.y
        column = int(((world.x - eye.x) / depth / tan_x + 1) / 2 * SIZE[0])
        row = int(((world.z - eye.z) / depth / tan_y + 1) / 2 * SIZE[1])
        return slice(max(row - 1, 0), row + 2), slice(max(column - 1, 0), column + 2)

    def saved_settings(self):
        """The user's configuration file as the engine keeps it under the home folder."""
        found = {}
        for root, _, files in os.walk(self.folder):
            for name in files:
                if name == "config.xml":
                    with open(os.path.join(root, name), "rb") as f:
                        found[os.path.join(root, name)] = f.read()
        return found


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
