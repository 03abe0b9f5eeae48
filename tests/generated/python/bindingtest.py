"""What the tests of the Python bindings share: the module, a recording log sink
and a temporary folder per test."""
import shutil
import tempfile
import threading
import time
import unittest

import dorvask


class RecordingSink(dorvask.LogSink):
    """Keeps every text the engine's sink receives, with the thread it came on."""

    def __init__(self):
        super().__init__()
        self._lock = threading.Lock()
        self.texts = []
        self.threads = set()

    def Write(self, text):
        with self._lock:
            self.texts.append(text)
            self.threads.add(threading.get_ident())

    def text(self):
        with self._lock:
            return "".join(self.texts)


class BindingTest(unittest.TestCase):
    """Each test gets a fresh folder and a sink that records the log."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="veltrin-python-")
        self.log = RecordingSink()
        dorvask.InstallLogSink(self.log)

    def tearDown(self):
        dorvask.InstallLogSink(None)
        shutil.rmtree(self.folder, ignore_errors=True)

    def convert_into(self, provider, name):
        """A new project `name` in the test's folder, filled from `provider` by a
        conversion that must succeed; the project is returned open."""
        project = dorvask.CreateProject(self.folder, name, False)
        self.assertEqual(project.GetStatus(), dorvask.PS_CREATED)
        driver = dorvask.ConversionDriver()
        driver.SetInput(provider)
        driver.SetOutput(project)
        driver.StartAsynchronous()
        while driver.GetPercentage() < 100.0:
            time.sleep(0.01)
        self.assertFalse(driver.HasFailed())
        return project
