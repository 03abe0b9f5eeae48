"""The key-frame kernels against NumPy references (centripetal Catmull-Rom, smoothstep,
quaternions), and the key-frame manager and its tracks as hosts reach them: the time
line, the stored movie read back with plyvel and through a reopened store."""
import os
import struct
import subprocess
import time
import unittest

import numpy

import dorvask
from bindingtest import BindingTest, EngineTest

PICTURE = (96, 64)


def catmull_rom(p0, p1, p2, p3, u, alpha=0.5):
    """Centripetal Catmull-Rom (Barry-Goldman) of points given as rows, in float64."""
    p0, p1, p2, p3 = (numpy.atleast_1d(numpy.asarray(p, numpy.float64)) for p in (p0, p1, p2, p3))
    if numpy.all(p0 == p1):
        p0 = p0 - 0.01
    if numpy.all(p3 == p2):
        p3 = p3 + 0.01
    if numpy.all(p1 == p2):
        return p1
    d = lambda a, b: float(((b - a) ** 2).sum()) ** (alpha / 2)
    t1 = d(p0, p1)
    t2 = t1 + d(p1, p2)
    t3 = t2 + d(p2, p3)
    tau = t1 + u * (t2 - t1)
    a1 = ((t1 - tau) * p0 + tau * p1) / t1
    a2 = ((t2 - tau) * p1 + (tau - t1) * p2) / (t2 - t1)
    a3 = ((t3 - tau) * p2 + (tau - t2) * p3) / (t3 - t2)
    b1 = ((t2 - tau) * a1 + tau * a2) / t2
    b2 = ((t3 - tau) * a2 + (tau - t1) * a3) / (t3 - t1)
    return ((t2 - tau) * b1 + (tau - t1) * b2) / (t2 - t1)


def smoothstep(u):
    return 3 * u * u - 2 * u * u * u


def f32(values):
    return numpy.asarray(values, numpy.float32).astype(numpy.float64)


class InterpolationKernelTest(BindingTest):
    def test_a_thousand_random_quadruples_match_numpy(self):
        rng = numpy.random.default_rng(79)
        for _ in range(1000):
            points = f32(rng.uniform(-5, 5, (4, 3)))
            scalars = f32(rng.uniform(-5, 5, 4))
            u = float(numpy.float32(rng.uniform(0, 1)))
            got = dorvask.CatmullRomVec3(*[dorvask.vec3(*p) for p in points], u, 0.5)
            numpy.testing.assert_allclose(tuple(got), catmull_rom(*points, u), atol=1e-5)
            self.assertAlmostEqual(dorvask.CatmullRomScalar(*scalars, u, 0.5),
                                   catmull_rom(*scalars, u)[0], delta=1e-5)
            a, b = points[0], points[1]
            t = int(rng.integers(0, 1000))
            eased = dorvask.SmoothStepVec3(0, dorvask.vec3(*a), 1000, dorvask.vec3(*b), t)
            numpy.testing.assert_allclose(tuple(eased), a + (b - a) * smoothstep(t / 1000.0),
                                          atol=1e-5)

    def test_degenerate_points(self):
        # Four equal scalars, and the first key frame as its own outer point.
        self.assertEqual(dorvask.CatmullRomScalar(3.0, 3.0, 3.0, 3.0, 0.4, 0.5), 3.0)
        p1, p2, p3 = dorvask.vec3(1, 2, 3), dorvask.vec3(4, 0, -1), dorvask.vec3(6, 1, 0)
        for u in (0.0, 0.25, 0.5, 1.0):
            got = dorvask.CatmullRomVec3(p1, p1, p2, p3, u, 0.5)
            numpy.testing.assert_allclose(tuple(got), catmull_rom((1, 2, 3), (1, 2, 3),
                                                                  (4, 0, -1), (6, 1, 0), u),
                                          atol=1e-5)

    def test_quaternions_go_the_short_way_and_poses_decompose(self):
        def key(angle, sign=1.0):
            k = dorvask.CameraKeyFrame()
            half = angle / 2
            k.primary.rotation = dorvask.quat(sign * numpy.cos(half), 0, 0, sign * numpy.sin(half))
            return k

        k1, k2, flipped = key(0.2), key(1.0), key(1.0, -1.0)
        for t in (0, 300, 600, 999):
            ka = dorvask.InterpolateCameraKeyFrames(0, k1, 1000, k2, t, k1, k2)
            kb = dorvask.InterpolateCameraKeyFrames(0, k1, 1000, flipped, t, k1, flipped)
            a, b = ka.primary.rotation, kb.primary.rotation
            qa = numpy.array([a.w, a.x, a.y, a.z])
            qb = numpy.array([b.w, b.x, b.y, b.z])
            self.assertAlmostEqual(abs(float(qa @ qb)), 1.0, delta=1e-5)
            angle = 2 * numpy.arccos(min(1.0, abs(qa[0])))
            self.assertGreaterEqual(angle, 0.2 - 1e-4)
            self.assertLessEqual(angle, 1.0 + 1e-4)

        pose = dorvask.DecomposePose(dorvask.mat4())  # the record, kept while its parts are read
        identity = pose.primary
        self.assertEqual(tuple(identity.position), (0, 0, 0))
        r = identity.rotation
        self.assertEqual((r.w, r.x, r.y, r.z), (1, 0, 0, 0))
        self.assertEqual(identity.scale, 1.0)


class KeyFrameManagerBindingTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.core = dorvask.Core()
        self.manager = dorvask.KeyFrameManager(self.core)

    def test_time_line(self):
        m = self.manager
        m.SetTime(-5, True)
        self.assertEqual(m.GetTime(), 0)
        m.SetTime(1234, False)
        m.SetPlayKeyFrameSequence(True)
        self.assertTrue(m.GetAreKeyFramesActive())
        m.SetPlayKeyFrameSequence(False)
        self.assertEqual(m.GetTime(), 1200)
        self.assertEqual(m.GetTotalTime(), 10000)
        span = m.GetKeyFrameTime(1)
        self.assertEqual((span.time, span.hold), (-1, -1))
        self.assertEqual(m.GetAreMenusDirty(), (False, False))

    def test_the_camera_track(self):
        tour = self.manager.GetCameraTrack()
        for time, x in ((0, 0.0), (3000, 3.0), (6000, 6.0), (6001, 9.0)):
            pose = dorvask.mat4()  # the identity
            for row, value in enumerate((x, 1.0, 1.6)):
                pose.Set(3, row, value)
            tour.AddKeyFrame(time, 0, pose)
        self.assertEqual(dict(tour.GetKeyFrames()), {0: 0, 3000: 0, 6000: 0, 6001: 0})
        self.assertEqual(tour.GetEndTime(), 6001)
        def x_at(time):
            value = tour.Evaluate(time)
            return value.primary.position.x

        self.assertEqual(x_at(6000), 6.0)
        self.assertEqual(x_at(6001), 9.0)
        self.assertAlmostEqual(x_at(1500),
                               catmull_rom([0, 1, 1.6], [0, 1, 1.6], [3, 1, 1.6], [6, 1, 1.6],
                                           0.5)[0], delta=1e-5)
        self.assertFalse(tour.MoveKeyFrame(3000, 6000, 0))
        self.assertTrue(tour.MoveKeyFrame(3000, 3500, 100))
        self.assertEqual(dict(tour.GetKeyFrames())[3500], 100)

    def test_the_stored_movie_comes_back(self):
        meta = os.path.join(self.folder, "meta")
        db = dorvask.DBAccessor.Open(meta, True)
        self.manager.InjectDB(db)
        movie = self.manager.GetWorldStateTrack()
        movie.AddKeyFrame(0, 1000, True)
        movie.AddKeyFrame(3000, 0, True)
        before = movie.Evaluate(2000).WriteRecord()
        db.Close()

        import plyvel
        store = plyvel.DB(meta)
        try:
            value = store.get(b"default::worldStateTrack")
        finally:
            store.close()
        self.assertIsNotNone(value)
        count, first = struct.unpack_from("<ii", value)
        self.assertEqual((count, first), (2, 0))

        again = dorvask.KeyFrameManager(self.core)
        reopened = dorvask.DBAccessor.Open(meta, False)
        again.InjectDB(reopened)
        self.assertEqual(dict(again.GetWorldStateTrack().GetKeyFrames()), {0: 1000, 3000: 0})
        self.assertEqual(again.GetWorldStateTrack().Evaluate(2000).WriteRecord(), before)
        again.DeleteAllKeyFrames()
        self.assertFalse(reopened.Exists("default::worldStateTrack"))

        # A damaged movie opens empty, with its reason.
        reopened.PutRaw("default::worldStateTrack", struct.pack("<i", -4))
        third = dorvask.KeyFrameManager(self.core)
        third.InjectDB(reopened)
        self.assertEqual(dict(third.GetWorldStateTrack().GetKeyFrames()), {})
        self.assertIn("key-frame movie is damaged", self.log.text())


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class KeyFrameMovieTest(EngineTest):
    """The movie on the software GL: applied at a key frame's time, the engine draws what it
    drew when the scene was set by hand to that key frame. The volume's ray marcher jitters
    its starts from frame to frame, so two pictures of one unchanged scene already differ
    by a level or two in a few pixels: that is the tolerance."""

    def make_cube(self, name="cube"):
        volume = numpy.zeros((16, 16, 16), numpy.uint8)
        volume[4:12, 4:12, 4:12] = 255
        volume[4:12, 4:8, 4:8] = 90
        return self.write_volume_project(name, volume, dorvask.UINT8)

    def settle(self, driver, core):
        """A few frames, then until every block of the view has streamed."""
        for _ in range(3):
            driver.Update()
        return self.run_until_streamed(driver, core)

    def picture(self, app, name):
        image = app.OffScreenRender(PICTURE, False, 60.0)
        self.assertTrue(image.Valid())
        if os.environ.get("VE_KEYFRAME_PICTURES"):
            dorvask.WritePngFile(image, os.path.join(os.environ["VE_KEYFRAME_PICTURES"], name),
                                 dorvask.WorkingDir, False)
        return numpy.array(numpy.asarray(image), copy=True)

    def test_the_movie_shows_each_key_frame_as_the_scene_set_by_hand(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        # The pictures hold the volume alone: the meeting room is switched off.
        driver.GetApp().GetCore().GetRoom().SetRoomVisibleState(False)
        app = driver.GetApp()
        core = app.GetCore()
        self.assertTrue(app.OpenProjectByPath(self.make_cube()))
        # The box outline fades for seconds after every placement: its lines would differ
        # by when each picture is taken. The volume is what is compared.
        dorvask.ConfigManager.SetBoolVariable("showBoundingBox", False)
        voxels = self.settle(driver, core)
        manager = core.GetKeyFrameManager()
        movie = manager.GetWorldStateTrack()
        placement = voxels.GetTransformation()
        start = placement.GetPosition()

        by_hand = []
        for time_ms, shift in ((0, -0.12), (3000, 0.12)):
            placement.SetPosition(dorvask.vec3(start.x + shift, start.y, start.z))
            voxels.SetIsTransformationDirty(True)
            self.settle(driver, core)  # shares the placement into the world state
            movie.AddKeyFrame(time_ms, 0, True)
            # The scene set by hand to the key frame: following the shared state it holds (the
            # placement from the shared matrix), as a participant that receives it does.
            core.GetWorldState().m_changed = True
            self.settle(driver, core)
            by_hand.append(self.picture(app, "by-hand-%d.png" % time_ms))
        self.assertEqual(dict(movie.GetKeyFrames()), {0: 0, 3000: 0})
        self.assertGreater(numpy.abs(by_hand[0].astype(int) - by_hand[1]).max(), 50)

        for index, time_ms in enumerate((0, 3000)):
            manager.SetTime(time_ms, True)
            self.settle(driver, core)
            shown = self.picture(app, "movie-%d.png" % time_ms)
            difference = numpy.abs(shown.astype(int) - by_hand[index])
            self.assertLessEqual(difference.max(), 3, time_ms)
            self.assertLess((difference > 0).mean(), 0.02, time_ms)
        # Between the two the cube glides: a picture unlike either key frame's.
        manager.SetTime(1500, True)
        self.settle(driver, core)
        between = self.picture(app, "movie-1500.png")
        for picture in by_hand:
            self.assertGreater(numpy.abs(between.astype(int) - picture).max(), 50)
        del driver

    def test_a_host_keeps_and_restores_a_projects_capture_quality(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        app = driver.GetApp()
        core = app.GetCore()
        self.assertTrue(app.OpenProjectByPath(self.make_cube("quality")))
        voxels = self.settle(driver, core)
        manager = core.GetKeyFrameManager()
        voxels.SetFoveated(True)
        self.assertTrue(voxels.GetIsFoveatedEnabled())
        self.assertEqual(manager.GetSavedPerformance(False), -1.0)

        manager.SaveStrideAndFoveation(voxels)
        saved = manager.GetSavedPerformance(False)
        self.assertNotEqual(saved, -1.0)
        voxels.SetFoveated(False)
        manager.RecoverStrideAndFoveation(voxels)
        self.assertTrue(voxels.GetIsFoveatedEnabled())
        self.assertEqual(manager.GetSavedPerformance(False), -1.0)
        # Nothing saved: recovering changes nothing.
        voxels.SetFoveated(False)
        manager.RecoverStrideAndFoveation(voxels)
        self.assertFalse(voxels.GetIsFoveatedEnabled())
        del driver

    def test_an_exported_movie_shows_what_the_engine_draws(self):
        # A user sees the window while setting key frames: its draw cycle shares the head
        # they keep. A host may set them before showing it: they keep the camera's view.
        for shown in (True, False):
            with self.subTest(shown=shown):
                self.export_and_compare(shown)

    def test_key_frames_keep_the_views_a_host_set(self):
        """A host turns the camera to put the cube left of the picture's middle, then right
        of it, and adds a key frame at each view, with frames run between: the exported
        movie starts at the first view and ends at the second, each as the host saw it."""
        manager = dorvask.ConfigManager
        driver = self.start_for_export()
        app = driver.GetApp()
        core = app.GetCore()
        self.assertTrue(app.OpenProjectByPath(self.make_cube("framed")))
        manager.SetBoolVariable("showBoundingBox", False)
        voxels = self.settle(driver, core)
        transformation = voxels.GetTransformation()
        low, high = dorvask.vec3(), dorvask.vec3()
        transformation.GetBoundingBox(low, high)
        centre = transformation.LocalToWorld(
            dorvask.vec3((low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2))
        corner = transformation.LocalToWorld(high)
        reach = 3 * max(abs(corner.x - centre.x), abs(corner.y - centre.y), abs(corner.z - centre.z))
        eye = dorvask.vec3(centre.x, centre.y - reach, centre.z)
        camera = core.GetCamera()
        movie = core.GetKeyFrameManager().GetWorldStateTrack()
        seen = []
        for time_ms, side in ((0, 1.0), (2000, -1.0)):
            # Level views from one place: looking right of the cube, then left of it.
            camera.SetUp(dorvask.vec3(0.0, 0.0, 1.0))
            camera.SetPosition(eye)
            camera.LookAt(dorvask.vec3(centre.x + side * 0.5 * reach, centre.y, centre.z))
            camera.UpdateViewMatrix()
            self.settle(driver, core)
            here = camera.GetPosition()
            self.assertAlmostEqual(here.y, eye.y, places=4)
            image = app.OffScreenRender((640, 360), False, 75.0)
            self.assertTrue(image.Valid())
            seen.append(numpy.asarray(image).reshape(360, 640, -1)[::-1, :, :3].astype(float))
            movie.AddKeyFrame(time_ms, 0, True)

        def cube_column(picture):
            """The mean column of the cube's white pixels (the sky is blue, the floor grey)."""
            columns = numpy.nonzero(picture.min(axis=2) > 235)[1]
            self.assertGreater(len(columns), 20)
            return columns.mean()

        left, right = cube_column(seen[0]), cube_column(seen[1])
        self.assertLess(left, 320 - 60)
        self.assertGreater(right, 320 + 60)

        video = self.export_movie(driver, app, core)
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_frames", "-of", "csv=p=0", video],
            check=True, capture_output=True, text=True).stdout.strip()
        first_frame, last_frame = self.movie_frame(video, 0), self.movie_frame(video, int(probe) - 1)
        # Each end of the movie shows the cube where the host's view at its key frame had it.
        self.assertLess(abs(cube_column(first_frame) - left), 8)
        self.assertLess(abs(cube_column(last_frame) - right), 8)
        os.remove(video)
        del driver

    def start_for_export(self):
        """An engine whose movies are plain 640 x 360 at 30 frames a second, with the
        meeting room switched off so that the pictures hold the volume alone; the capture
        settings come back when the test ends."""
        manager = dorvask.ConfigManager
        names = ("videoCaptureMode", "videoCaptureResolution", "captureFrameRate")
        saved = (manager.GetStringVariable(names[0]), manager.GetIntVariable(names[1]),
                 manager.GetIntVariable(names[2]))
        self.addCleanup(manager.SetStringVariable, names[0], saved[0])
        self.addCleanup(manager.SetIntVariable, names[1], saved[1])
        self.addCleanup(manager.SetIntVariable, names[2], saved[2])
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        driver.GetApp().GetCore().GetRoom().SetRoomVisibleState(False)
        # After Initialize, which loads the settings file.
        manager.SetStringVariable(names[0], "Normal")
        manager.SetIntVariable(names[1], 360)
        manager.SetIntVariable(names[2], 30)
        return driver

    def export_movie(self, driver, app, core):
        """Exports the movie as the R key does and returns the one video file written."""
        keyframes = core.GetKeyFrameManager()
        driver.BringForeground()
        key = dorvask.OnKeyEventRecord()
        key.code = dorvask.InputCode_R
        key.action = 2
        app.OnKeyPressed(key)
        self.assertTrue(keyframes.GetShouldStartCapture() or keyframes.GetIsCapturing())
        deadline = time.time() + 240
        while (keyframes.GetShouldStartCapture() or keyframes.GetIsCapturing()) and time.time() < deadline:
            driver.Update()
        self.assertFalse(keyframes.GetIsCapturing(), "the export did not end")
        videos = []
        for root, _, files in os.walk(self.folder):
            videos += [os.path.join(root, f) for f in files if f.endswith(".mp4")]
        self.assertEqual(len(videos), 1, videos)
        return videos[0]

    @staticmethod
    def movie_frame(video, n):
        raw = subprocess.run(
            ["ffmpeg", "-v", "error", "-i", video, "-vf", "select=eq(n\\,%d)" % n,
             "-vframes", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
            check=True, capture_output=True).stdout
        return numpy.frombuffer(raw, numpy.uint8).reshape(360, 640, 3).astype(numpy.float64)

    def export_and_compare(self, shown):
        manager = dorvask.ConfigManager
        driver = self.start_for_export()
        if shown:
            driver.BringForeground()
        app = driver.GetApp()
        core = app.GetCore()
        self.assertTrue(app.OpenProjectByPath(self.make_cube("cube-%s" % shown)))
        manager.SetBoolVariable("showBoundingBox", False)
        voxels = self.settle(driver, core)
        keyframes = core.GetKeyFrameManager()
        movie = keyframes.GetWorldStateTrack()
        placement = voxels.GetTransformation()
        start = placement.GetPosition()
        for time_ms, shift in ((0, -0.12), (2000, 0.12)):
            placement.SetPosition(dorvask.vec3(start.x + shift, start.y, start.z))
            voxels.SetIsTransformationDirty(True)
            self.settle(driver, core)
            movie.AddKeyFrame(time_ms, 0, True)

        # An export renders in the window's draw cycle.
        videos = [self.export_movie(driver, app, core)]
        probe = subprocess.run(
            ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
             "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", videos[0]],
            check=True, capture_output=True, text=True).stdout.strip()
        self.assertEqual(probe, "h264,640,360,61")

        def movie_frame(n):
            return self.movie_frame(videos[0], n)

        def psnr(a, b):
            return 10 * numpy.log10(255.0 ** 2 / max(((a - b) ** 2).mean(), 1e-12))

        keyframes.SetTime(1000, True)
        self.settle(driver, core)
        # At the movie's view angle; the rows of a picture are stored bottom first.
        image = app.OffScreenRender((640, 360), False, 75.0)
        self.assertTrue(image.Valid())
        drawn = numpy.asarray(image).reshape(360, 640, -1)[::-1, :, :3].astype(numpy.float64)
        if os.environ.get("VE_KEYFRAME_PICTURES"):
            dorvask.WritePngFile(image, os.path.join(os.environ["VE_KEYFRAME_PICTURES"],
                                                     "drawn-1000-%s.png" % shown),
                                 dorvask.WorkingDir, False)
        self.assertGreaterEqual(psnr(movie_frame(30), drawn), 35.0)
        # The cube glides: the first frame is not the middle one.
        self.assertGreater(numpy.abs(movie_frame(0) - drawn).max(), 50)
        os.remove(videos[0])
        del driver


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
