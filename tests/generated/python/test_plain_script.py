"""A user's script as a newcomer writes it: a fresh interpreter with a home of its own, a
working folder without the build's data.qe, no engine started and no settings loaded by
hand. The managers it makes read their settings quietly, the PACS client calls an archive
with the shipped AE title, and what the libraries say (DCMTK's association steps, the JPEG
decoder's complaints) and the notifications meant for a message box reach the engine's log
and not the script's standard output or error."""
import os
import subprocess
import sys
import textwrap
import unittest

import test_pacs
from bindingtest import BindingTest

PYDICOM_FILES = "/usr/lib/python3/dist-packages/pydicom/data/test_files"
JPEG_DICOM = PYDICOM_FILES + "/SC_rgb_jpeg_dcmtk.dcm"
SETTINGS_WARNINGS = ("Trying to get a variable", "Reset of settings didn't help")


class PlainScriptTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.home = os.path.join(self.folder, "home")
        self.work = os.path.join(self.folder, "work")
        os.makedirs(self.home)
        os.makedirs(self.work)
        self.archive = None

    def tearDown(self):
        test_pacs.end_archive(self)
        super().tearDown()

    def run_script(self, body):
        """Runs `body` after "import dorvask" in a fresh interpreter; returns its exit code,
        standard output, standard error and the engine's log (a sink the script installs
        writes it to a file)."""
        log = os.path.join(self.folder, "engine.log")
        script = os.path.join(self.folder, "script.py")
        with open(script, "w") as f:
            f.write("import dorvask\n"
                    "class Sink(dorvask.LogSink):\n"
                    "    def Write(self, text):\n"
                    "        with open(%r, 'a') as f:\n"
                    "            f.write(text)\n"
                    "dorvask.InstallLogSink(Sink())\n" % log)
            f.write(textwrap.dedent(body))
        environment = dict(os.environ)
        environment["HOME"] = self.home
        for name in ("XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
            environment.pop(name, None)
        done = subprocess.run([sys.executable, "-B", script], cwd=self.work, env=environment,
                              capture_output=True, text=True, timeout=120)
        text = ""
        if os.path.exists(log):
            with open(log) as f:
                text = f.read()
        return done.returncode, done.stdout, done.stderr, text

    def test_managers_read_their_settings_without_a_warning(self):
        code, out, err, log = self.run_script("""
            import os
            db = dorvask.DBAccessor.Open(os.path.join(os.getcwd(), "meta"), True)
            db.SetVec3Value("voxelSize", (1.0, 1.0, 1.0))
            counting = dorvask.CountingPointManager()
            counting.InjectDB(db)
            counting.InsertPoint((1.0, 2.0, 3.0), 3)
            measuring = dorvask.MeasuringToolManager()
            measuring.InjectDB(db)
            measuring.AddAngleMeasurement((1, 0, 0), (0, 0, 0), (0, 1, 0))
            skeleton = dorvask.SWCManager()
            skeleton.InjectDB(db)
            skeleton.InsertPoint((2.0, 4.0, 6.0), 1.0, 1)
            print("aeTitle", dorvask.ConfigManager.GetStringVariable("aeTitle"))
            print("dicomTimeout", dorvask.ConfigManager.GetIntVariable("dicomTimeout"))
            db.Close()
            """)
        self.assertEqual(code, 0, out + err)
        for text in SETTINGS_WARNINGS:
            for stream in (out, err, log):
                self.assertNotIn(text, stream)
        self.assertIn("aeTitle VELTRIN\n", out)
        self.assertIn("dicomTimeout 30\n", out)
        # Without an engine nothing replaces the user's settings file.
        for root, _, files in os.walk(self.home):
            self.assertNotIn("config.xml", files, root)

    @unittest.skipIf(test_pacs.NO_ARCHIVE, test_pacs.NO_ARCHIVE)
    def test_the_pacs_client_calls_an_archive_with_its_ae_title(self):
        # The archive of the PACS host tests; its table names a move destination, which a
        # query does not use.
        self.move_port = test_pacs.free_port()
        port = test_pacs.PacsTest.start_archive(self, False).port
        code, out, err, log = self.run_script("""
            server = dorvask.DicomServerInfo()
            server.name, server.aeTitle, server.host, server.port = "Archive", "ARCHIVE", "127.0.0.1", "%s"
            found = dorvask.DICOMQuery().Query(server, dorvask.DicomEntry())
            print("studies", len(found))
            """ % port)
        self.assertEqual(code, 0, out + err)
        self.assertIn("studies 1\n", out, log)
        for text in SETTINGS_WARNINGS + ("Calling AP Title",):
            for stream in (out, err, log):
                self.assertNotIn(text, stream)
        self.assertIn("DCMTK: Requesting Association\n", log)
        self.assertNotIn("Association", out + err)

    @unittest.skipUnless(os.path.isfile(JPEG_DICOM), "pydicom's test files are missing")
    def test_the_decoders_complaints_and_a_refused_table_are_in_the_log_only(self):
        # A JPEG DICOM whose second half of the compressed stream is zeros: DCMTK's JPEG
        # decoder still gives a picture, and complains.
        with open(JPEG_DICOM, "rb") as f:
            data = f.read()
        start, end = data.find(b"\xff\xd8\xff"), data.rfind(b"\xff\xd9")
        middle = (start + end) // 2
        broken = os.path.join(self.work, "broken.dcm")
        with open(broken, "wb") as f:
            f.write(data[:middle] + bytes(end - middle) + data[end:])
        narrow = os.path.join(self.work, "narrow.csv")
        with open(narrow, "w") as f:
            f.write("a,b\n1,2\n")
        code, out, err, log = self.run_script("""
            import os, time
            project = dorvask.CreateProject(os.getcwd(), "broken", False)
            driver = dorvask.ConversionDriver()
            driver.SetInput(dorvask.OpenDICOMs([os.path.join(os.getcwd(), "broken.dcm")]))
            driver.SetOutput(project)
            driver.StartAsynchronous()
            while driver.GetPercentage() < 100.0:
                time.sleep(0.01)
            print("converted", not driver.HasFailed())
            print("imported", project.ImportMultivariateDataCSV(
                "default", os.path.join(os.getcwd(), "narrow.csv")))
            project.Close()
            """)
        self.assertEqual(code, 0, out + err)
        self.assertIn("converted True\n", out)
        self.assertIn("imported False\n", out)
        self.assertIn("DCMTK: Corrupt JPEG data", log)
        self.assertIn("W: Notification: ", log)
        for text in ("Corrupt JPEG", "Notification", "message box", "W: ", "E: "):
            self.assertNotIn(text, out + err)


if __name__ == "__main__":
    import bindingtest
    bindingtest.main()
