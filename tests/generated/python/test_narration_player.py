"""The narration player of a running engine (sandboxed home, software GL): a narration
recorded with espeak-ng speaking into ALSA's file plugin as the microphone and OpenAL
playing into a wave file, saved and read back with struct and sox; a stored narration
recorded as a video and read back with ffprobe and ffmpeg."""
import json
import math
import os
import socket
import struct
import subprocess
import time
import unittest

import numpy

import dorvask
from narrationrig import (AUDIO_MEANS, SPEAKERS, NarrationFields, SoundRigEngineTest,
                          head_record_message, recorded_codes, rms, tool)


def blob(data):
    return struct.pack("<Q", len(data)) + data


def strings(items):
    out = struct.pack("<i", len(items))
    for item in items:
        data = item.encode()
        out += struct.pack("<i", len(data)) + data
    return out


def narration_file(records, audio):
    """A version-5 narration without seek points or thumbnails."""
    body = struct.pack("<HI", 5, 1) + strings([]) + strings([]) + struct.pack("<i", 3)
    body += blob(records) + blob(b"") + blob(audio)
    return body + struct.pack("<i", 0) + struct.pack("<i", 0)


def skybox_records(seconds, step):
    """The viewer's place and the narrator's head first (as a recording starts), then a
    skybox each step."""
    viewer = struct.pack("<i3f", 233, 0.0, -2.0, 1.6) + head_record_message((0.0, -2.0, 1.6))
    out = struct.pack("<di", 0.0, len(viewer)) + viewer
    for n in range(int(seconds / step) + 1):
        message = struct.pack("<ii", 225, n % 4)
        out += struct.pack("<di", n * step, len(message)) + message
    return out


# Offsets in the world state's field block: the skybox.
SKYBOX = 7366

# The state messages a recording starts with, in the client's order: the room screen's
# picture (its name and no bytes, a record of its own), emotion, colour, room, skybox, menu
# state, brightness, automatic brightness, table, chairs, the avatar's address and version,
# mesh cut distance, cut meshes, cut-plane angle, hardware, tag opacity, menus.
INITIAL_CODES = [700, 222, 218, 224, 225, 231, 235, 236, 251, 252, 525, 253, 243, 242, 264,
                 265, 266, 220]


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class NarrationPlayerEngineTest(SoundRigEngineTest):
    def run_until(self, driver, done, seconds):
        deadline = time.time() + seconds
        while not done():
            self.assertLess(time.time(), deadline, "the engine did not get there in time")
            driver.Update()

    def write_narration(self, name, seconds, audio=b""):
        """The program data's narration `name`.ven: a skybox record every tenth of a second
        for `seconds`, with the voice `audio` (a WAV file's bytes)."""
        os.makedirs(self.program_data("narration"), exist_ok=True)
        with open(self.program_data("narration", name + ".ven"), "wb") as f:
            f.write(narration_file(skybox_records(seconds, 0.1), audio))

    def tone(self, seconds, frequency, volume):
        """The bytes of a WAV file of a sine tone (12 kHz, 16 bits, mono)."""
        tone = os.path.join(self.folder, "tone.wav")
        tool(["sox", "-n", "-r", "12000", "-b", "16", "-c", "1", tone, "synth", str(seconds),
              "sine", str(frequency), "vol", str(volume)])
        with open(tone, "rb") as f:
            return f.read()

    def test_1_a_recorded_narration_is_saved_with_its_index_thumbnails_and_voice(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        driver.BringForeground()  # the draw cycle serves the capture
        core = driver.GetApp().GetCore()
        player = core.GetNarrationPlayer()
        player.RecordWithCountdown("talk")
        self.run_until(driver, lambda: player.GetState() == dorvask.NarrationPlayer.Recording, 20)
        self.assertTrue(player.InterfacesShouldHide())
        # The scene changes while recording: the skybox once a second.
        client = core.GetMultiplayerClient()
        self.assertEqual(client.GetState(), dorvask.MultiplayerClient.Recording)
        for second in range(1, 6):
            self.run_until(driver, lambda: player.GetElapsedSeconds() >= second, 30)
            client.UpdateSkyboxID(second % 4)
            # A loaded machine's frame may outlast a second: let the change reach the
            # recording before the next one is made.
            driver.Update()
            driver.Update()
        self.run_until(driver, lambda: player.GetElapsedSeconds() >= 5.2, 30)
        end = core.GetWorldState().GetFieldBytes()
        self.assertTrue(player.StopRecording())
        self.assertEqual(client.GetState(), 0)  # disconnected
        self.assertEqual(player.GetState(), dorvask.NarrationPlayer.AwaitingSave)
        self.assertFalse(player.Play("talk"))
        player.SaveRecording()
        self.assertEqual(player.GetState(), dorvask.NarrationPlayer.Idle)
        self.assertEqual(list(player.GetRecordingNames()), ["talk"])

        path = self.program_data("narration", "talk.ven")
        with open(path, "rb") as f:
            fields = NarrationFields(f.read())
        self.assertEqual(fields.version, 5)
        codes = recorded_codes(fields.recording)
        self.assertEqual(codes[:18], INITIAL_CODES)
        # Without a project the recording says so; the viewer's place follows.
        self.assertEqual(codes[18:21], [500, 233, 234])
        self.assertEqual(codes.count(225), 6)
        narration = dorvask.NarrationFile()
        with open(path, "rb") as f:
            self.assertTrue(narration.Decode(f.read()))
        self.assertEqual(narration.GetIndexEntryCount(), 2)
        self.assertIn(narration.GetThumbnailCount(), (4, 5))
        # The voice: a 12 kHz mono WAV whose speech has the microphone's level.
        wav = os.path.join(self.folder, "voice.wav")
        with open(wav, "wb") as f:
            f.write(fields.audio)
        info = tool(["soxi", wav], capture_output=True, text=True).stdout
        self.assertRegex(info, r"Sample Rate\s*: 12000")
        self.assertRegex(info, r"Channels\s*: 1")
        raw = tool(["sox", wav, "-t", "raw", "-e", "signed", "-b", "16", "-"],
                             capture_output=True).stdout
        recorded = numpy.frombuffer(raw, "<i2")
        source = numpy.fromfile(self.speech, "<i2")
        self.assertGreater(recorded.size, 12000 * 4)
        speaking = lambda s: s[numpy.abs(s.astype(numpy.int32)) > 200]
        self.assertAlmostEqual(rms(speaking(recorded)) / rms(speaking(source)), 1.0, delta=0.05)

        # Played back, the scene ends as the recording did, field by field.
        self.assertTrue(player.Play("talk"))
        self.assertTrue(client.GetIsNarrationPlaying())
        self.run_until(driver, lambda: player.GetState() == dorvask.NarrationPlayer.Idle, 60)
        self.assertEqual(player.GetLastPlaybackFault(), "")
        played = core.GetWorldState().GetFieldBytes()
        # The voice's level of the moment (the microphone's, then the played track's) is
        # no state of the scene.
        means = range(AUDIO_MEANS, AUDIO_MEANS + 32 * 4)
        differing = [i for i in range(len(end)) if end[i] != played[i] and i not in means]
        self.assertEqual(differing, [])
        self.assertEqual(struct.unpack_from("<i", played, SKYBOX)[0], 5 % 4)
        driver.Close()
        del driver

    def test_2_a_played_narration_becomes_a_numbered_video_of_its_length(self):
        self.write_narration("A", 3.0, self.tone(3, 330, 0.3))
        videos = os.path.join(self.folder, "Videos", "Veltrin")
        os.makedirs(videos)
        for name in ("A.mp4", "A2.mp4"):
            open(os.path.join(videos, name), "wb").close()

        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        driver.BringForeground()  # the draw cycle serves the capture
        app = driver.GetApp()
        core = app.GetCore()
        dorvask.ConfigManager.SetIntVariable("videoCaptureResolution", 180)
        dorvask.ConfigManager.SetStringVariable("videoCaptureMode", "Normal")
        core.GetNarrationLibrary().ReloadLibrary()
        player = core.GetNarrationPlayer()
        self.assertTrue(player.Play("A"))
        self.assertTrue(player.RecordVideo())
        keyframes = core.GetKeyFrameManager()
        # The movie's pictures are the scene as the narration shows it; once it ends the
        # viewer is put back where it stood, so the comparison picture is drawn while it plays.
        width, height = 320, 180
        shown = []

        def played():
            if player.GetState() == dorvask.NarrationPlayer.Idle:
                return True
            shown[:] = [numpy.array(numpy.asarray(app.OffScreenRender((width, height), False, 75.0)))]
            return False

        self.run_until(driver, played, 120)
        self.run_until(driver, lambda: not keyframes.GetIsCapturing(), 30)
        # The export's closing notice is a job of the next frames.
        for _ in range(3):
            driver.Update()
        movie = os.path.join(videos, "A3.mp4")
        self.assertTrue(os.path.exists(movie))
        probe = json.loads(tool(
            ["ffprobe", "-v", "error", "-count_frames", "-show_entries",
             "stream=codec_type,codec_name,nb_read_frames,sample_rate,channels,width,height",
             "-of", "json", movie], capture_output=True, text=True).stdout)["streams"]
        video = [s for s in probe if s["codec_type"] == "video"][0]
        sound = [s for s in probe if s["codec_type"] == "audio"][0]
        self.assertAlmostEqual(int(video["nb_read_frames"]), 90, delta=3)
        self.assertEqual((sound["codec_name"], sound["channels"], sound["sample_rate"]),
                         ("aac", 1, "12000"))
        # The narration's three seconds of sound, in frames of 1,024 samples.
        self.assertAlmostEqual(int(sound["nb_read_frames"]) * 1024 / 12000.0, 3.0, delta=0.3)
        # Its last picture is the scene the engine drew in the narration's last frame.
        self.assertEqual((video["width"], video["height"]), (width, height))
        frames = tool(["ffmpeg", "-v", "error", "-i", movie, "-f", "rawvideo",
                                 "-pix_fmt", "rgb24", "-"], capture_output=True).stdout
        last = numpy.frombuffer(frames, numpy.uint8)[-width * height * 3:].reshape(height, width, 3)
        drawn = shown[0].reshape(height, width, -1)[..., :3]
        # The render's rows run bottom-up, as GL reads them; the movie's top-down.
        drawn = drawn[::-1]
        error = numpy.mean((drawn.astype(numpy.float64) - last) ** 2)
        psnr = 99.0 if error == 0 else 10 * math.log10(255.0 ** 2 / error)
        self.assertGreaterEqual(psnr, 35.0)
        driver.Close()
        del driver

    def test_5_a_recording_with_a_project_starts_with_what_a_viewer_needs_of_it(self):
        path = self.write_dim_block_project("scene", (64, 64, 32))
        stored = dorvask.OpenProject(path)
        db = stored.GetDBAccessor()
        counting = dorvask.CountingPointManager()
        counting.InjectDB(db)
        counting.InsertPoint((0.0, -16.0, 8.0), 3)
        counting.InsertPoint((26.0, -16.0, -12.0), 3)
        measuring = dorvask.MeasuringToolManager()
        measuring.InjectDB(db)
        measuring.AddDistanceMeasurement(
            dorvask.Vec3Vector([dorvask.vec3(4, 10, -24), dorvask.vec3(24, 10, -24)]), [])
        stored.Close()

        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        driver.BringForeground()
        app = driver.GetApp()
        core = app.GetCore()
        self.assertTrue(app.OpenProjectByPath(path))
        self.run_until(driver, lambda: core.GetProject() is not None, 30)
        player = core.GetNarrationPlayer()
        player.RecordWithCountdown("tour")
        self.run_until(driver, lambda: player.GetState() == dorvask.NarrationPlayer.Recording, 20)
        self.run_until(driver, lambda: player.GetElapsedSeconds() >= 0.5, 30)
        live = core.GetWorldState()
        sections = {n: live.GetSectionBytes(n) for n in (0, 7, 15, 22)}
        self.assertTrue(player.StopRecording())
        player.SaveRecording()
        with open(self.program_data("narration", "tour.ven"), "rb") as f:
            fields = NarrationFields(f.read())
        scratch = dorvask.WorldState()
        scratch.Reset()
        codes = recorded_codes(fields.recording, scratch)
        self.assertEqual(codes[0], 700)
        # The lists (arrows, boxes, the palette twice, onion series, counting points, labels,
        # lengths, angles, and of the project's look its shader values, surface opacities,
        # transfer function and palette again with its name) are records of their own,
        # written at once; the queued datagram follows: the room's values, then the project
        # by name, its placement, mesh placement, frame, spin, masks and look (render,
        # variant, colours), then the viewer's place.
        queued = codes.index(INITIAL_CODES[1])
        at_once = codes[1:queued]
        self.assertEqual(sorted(set(at_once)),
                         [502, 506, 508, 509, 513, 514, 515, 517, 518, 520, 522, 524, 527])
        self.assertGreaterEqual(at_once.count(520), 2)
        viewer = codes.index(233)
        opening = codes[queued:viewer]
        self.assertEqual(opening[:17], INITIAL_CODES[1:])
        self.assertEqual(opening[17:20], [500, 201, 216])
        for code in (244, 263, 259, 208, 206, 210):
            self.assertIn(code, opening[20:], code)
        # Read back, the records hold what the scene held: the project's name, its two
        # points, its length and its palette.
        for n, value in sections.items():
            self.assertGreater(len(value), 0, n)
            self.assertEqual(scratch.GetSectionBytes(n), value, n)
        driver.Close()
        del driver

    def test_3_inside_a_session_the_records_go_to_the_server_not_the_scene(self):
        # The "server" is a socket of this test on loopback; it plays along by saying that
        # the session plays the narration.
        server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(server.close)
        server.bind(("127.0.0.1", 0))
        server.settimeout(0.05)
        self.write_narration("B", 1.0)

        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        core = driver.GetApp().GetCore()
        settings = dorvask.ConfigManager
        port = settings.GetIntVariable("multiplayerUDPPort")
        self.addCleanup(settings.SetIntVariable, "multiplayerUDPPort", port)
        settings.SetIntVariable("multiplayerUDPPort", server.getsockname()[1])
        core.GetNarrationLibrary().ReloadLibrary()
        client = core.GetMultiplayerClient()
        client.Init()
        info = dorvask.ServerInfo()
        info.address = 0x7F000001
        client.Connect(info, "")
        self.assertEqual(client.GetState(), dorvask.MultiplayerClient.Connected)
        player = core.GetNarrationPlayer()
        self.assertTrue(player.Play("B"))
        world = core.GetWorldState()
        register = dorvask.StateProcessorRegister
        self.assertTrue(register.ProcessState(
            world, register.MessageStream(struct.pack("<ii", 226, 2)), False).IsOk())
        before = struct.unpack_from("<i", world.GetFieldBytes(), SKYBOX)[0]

        skyboxes = []
        deadline = time.time() + 20
        sequence = 0
        while player.GetElapsedSeconds() < 1.2 and player.GetState() == dorvask.NarrationPlayer.Playing:
            self.assertLess(time.time(), deadline)
            driver.Update()
            self.assertEqual(client.GetState(), dorvask.MultiplayerClient.Connected)
            self.assertEqual(struct.unpack_from("<i", world.GetFieldBytes(), SKYBOX)[0], before)
            try:
                while True:
                    datagram, sender = server.recvfrom(2048)
                    # A silent server is dropped after five seconds, which a slow run reaches:
                    # answering each datagram with a keep-alive keeps the session.
                    sequence += 1
                    server.sendto(b"ve01" + struct.pack("<IIIBBQIHH", sequence, 0, 0, 100, 0, 0, 0, 0, 1),
                                  sender)
                    if datagram[:4] == b"ve01" and datagram[16] == 104:
                        body = datagram[34:]
                        for at in range(0, len(body) - 7):
                            if struct.unpack_from("<i", body, at)[0] == 225:
                                skyboxes.append(struct.unpack_from("<i", body, at + 4)[0])
            except socket.timeout:
                pass
        self.assertEqual(player.GetLastPlaybackFault(), "")
        # The relayed records reach the server in order (each datagram one record).
        self.assertGreaterEqual(len(skyboxes), 8)
        self.assertEqual(skyboxes[:4], [0, 1, 2, 3])
        client.Disconnect()
        driver.Close()
        del driver

    def test_4_at_double_speed_the_voice_lasts_half(self):
        # The speed belongs to this engine's player: it ends with the engine.
        self.write_narration("C", 2.0, self.tone(2, 440, 0.5))
        speakers = os.path.join(SPEAKERS, "speakers.wav")

        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        core = driver.GetApp().GetCore()
        core.GetNarrationLibrary().ReloadLibrary()
        player = core.GetNarrationPlayer()
        player.SetNextTimeMultiplier(2.0)
        start = os.path.getsize(speakers)
        self.assertTrue(player.Play("C"))
        self.run_until(driver, lambda: player.GetState() == dorvask.NarrationPlayer.Idle, 30)
        # The narration's clock ran at twice the time of the frames.
        self.assertAlmostEqual(player.GetElapsedSeconds(), 2.0, delta=0.25)
        end = time.time() + 1.0
        while time.time() < end:
            driver.Update()
        driver.Close()
        del driver

        # What the speakers played meanwhile: the tone's samples above a tenth of its level,
        # in the wave file's own rate and channels (sox reads them from its header).
        played = os.path.join(self.folder, "played.raw")
        def soxi(option):
            return int(float(tool(["soxi", option, speakers], capture_output=True,
                                  text=True).stdout))

        rate, channels, bits = soxi("-r"), soxi("-c"), soxi("-b")
        tool(["sox", "--ignore-length", speakers, "-t", "raw", "-e", "signed", "-b", "16",
              "-c", "1", played], stderr=subprocess.DEVNULL)
        samples = numpy.fromfile(played, "<i2")
        # The frames written before this case (the header's 44 bytes counted with them).
        fresh = samples[max(0, (start - 44) // (channels * bits // 8)):]
        loud = numpy.abs(fresh.astype(numpy.int32)) > 0.05 * 32767
        indices = numpy.nonzero(loud)[0]
        self.assertGreater(indices.size, 0, "the speakers played nothing")
        # The span from the first to the last loud sample: one second, not two.
        self.assertAlmostEqual((indices[-1] - indices[0]) / rate, 1.0, delta=0.1)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
