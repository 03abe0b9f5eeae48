"""What the tests of the Python bindings share: the module, a recording log sink,
a temporary folder per test and the runner every file ends in:

    if __name__ == "__main__":
        bindingtest.main()
"""
import inspect
import os
import shutil
import subprocess
import sys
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

    def set_environment(self, **values):
        """Sets environment variables until the test ends, when each comes back as it was."""
        for name, value in values.items():
            before = os.environ.get(name)
            self.addCleanup(lambda n=name, v=before: os.environ.pop(n, None) if v is None
                            else os.environ.__setitem__(n, v))
            os.environ[name] = value

    def sandbox_home(self):
        """Makes the test's folder the home (HOME, and XDG_DATA_HOME below it) until the test
        ends; returns the program-data root the engine then uses."""
        self.set_environment(HOME=self.folder, XDG_DATA_HOME=os.path.join(self.folder, "data"))
        return os.path.join(self.folder, "data", "Veltrin")

    def load_default_settings(self):
        """The configuration store with the repository's defaults and its settings file in
        the test's folder."""
        repository = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
        dorvask.SetSettingsFolder(self.folder)
        dorvask.FileSystem.AddResourcesSearchPath(os.path.join(repository, "data"))
        dorvask.ConfigManager.Init()
        dorvask.ConfigManager.LoadConfig()

    def open_store(self, voxel_size):
        """The project store "meta" in the test's folder, open, with its voxel size set."""
        db = dorvask.DBAccessor.Open(os.path.join(self.folder, "meta"), True)
        self.assertTrue(db.IsOpen())
        db.SetVec3Value("voxelSize", voxel_size)
        return db

    def write_dim_block_project(self, name, dims):
        """The path of a new 16-bit project `name` of size `dims` and unit voxels in the
        test's folder: dark but for one dim block near a corner."""
        import numpy

        volume = numpy.zeros((dims[2], dims[1], dims[0]), numpy.uint16)
        volume[4:8, 28:36, 4:8] = 3000
        return self.write_volume_project(name, volume, dorvask.UINT16)

    def write_volume_project(self, name, volume, data_type):
        """The path of a new single-channel project `name` of unit voxels in the test's
        folder holding the NumPy `volume` (z, y, x order) of `data_type`."""
        project = dorvask.CreateProject(self.folder, name, False)
        project.Init(data_type, dorvask.SingleChannel, tuple(reversed(volume.shape)), 1, 0)
        project.SetVoxelSize(1.0, 1.0, 1.0)
        self.assertTrue(project.AddBlock(dorvask.GetRasterFromNumpyArray(volume), 0, 0,
                                         dorvask.MemoryReservation(), False))
        project.Wait()
        project.FinilizeConversion()
        path = project.GetPathToVegFile()
        project.Close()
        return path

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


def find_archive():
    """The build's data.qe: in the build folder, above the working folder of the tests."""
    folder = os.getcwd()
    while True:
        candidate = os.path.join(folder, "data.qe")
        if os.path.isfile(candidate):
            return candidate
        parent = os.path.dirname(folder)
        if parent == folder:
            return None
        folder = parent


class EngineTest(BindingTest):
    """A test that starts the engine: a home folder of its own and a working folder that
    holds the build's resource archive; environment and folder come back afterwards."""

    def setUp(self):
        super().setUp()
        archive = find_archive()
        self.assertIsNotNone(archive, "the build's data.qe")
        self.saved = {name: os.environ.get(name) for name in ("HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR")}
        os.environ["HOME"] = self.folder
        for name in ("XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            os.environ.pop(name, None)
        # The local command socket's folder: one per engine, so that engines of tests
        # running at once never meet there.
        self.runtime_folder = tempfile.mkdtemp(prefix="veltrin-run-")
        os.chmod(self.runtime_folder, 0o700)
        os.environ["XDG_RUNTIME_DIR"] = self.runtime_folder
        self.work = os.path.join(self.folder, "work")
        os.makedirs(self.work)
        os.symlink(archive, os.path.join(self.work, "data.qe"))
        self.previous = os.getcwd()
        os.chdir(self.work)

    def tearDown(self):
        os.chdir(self.previous)
        for name, value in self.saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        shutil.rmtree(self.runtime_folder, ignore_errors=True)
        super().tearDown()

    def run_until_streamed(self, driver, core):
        """Frames of `driver` until `core` holds a project and every block of its view has
        streamed (two minutes at the most); the voxel project."""
        deadline = time.time() + 120
        while time.time() < deadline:
            driver.Update()
            project = core.GetProject()
            if project is not None:
                voxels = project.ToVoxelProject()
                if not voxels.IsBusy() and voxels.GetOctree().GetCountOfMissingBlock() == 0:
                    return voxels
        self.fail("the project did not stream within two minutes")

    def open_converted_project(self, core, provider, name):
        """The volume project converted from `provider` into `name` (convert_into), opened
        as the engine's voxel project and handed to `core`, which owns it from there."""
        converted = self.convert_into(provider, name)
        path = converted.GetPathToVegFile()
        converted.Close()
        project = dorvask.VoxelProject(core, False)
        project.Init()
        project.OpenProjectFile(path, False, True)
        core.SetProject(project)
        return project


class StartedEngineTest(EngineTest):
    """An engine test whose engine is started for each case (self.driver, self.core) and
    closed after it."""

    def setUp(self):
        super().setUp()
        self.driver = dorvask.ExecutionDriver()
        self.assertEqual(self.driver.Initialize(False), 0)
        self.core = self.driver.GetApp().GetCore()

    def tearDown(self):
        self.driver.Close()
        super().tearDown()


def driver_frames(driver, done=lambda: False, seconds=10.0):
    """Frames of the engine's `driver` until done() comes true (True) or `seconds` have
    passed (False)."""
    end = time.time() + seconds
    while time.time() < end:
        driver.Update()
        if done():
            return True
    return False


# The same as text for the script of an engine process (which imports no test module):
# frames(done, seconds) over the script's own `driver`; the script imports time.
CHILD_FRAMES = "\n" + inspect.getsource(driver_frames) + """
def frames(done=lambda: False, seconds=10.0):
    return driver_frames(driver, done, seconds)
"""


def end_process(process, seconds, then):
    """Waits up to `seconds` for a child process to end; then terminates it and, if it has
    not ended `then` seconds later, kills it."""
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        # timeout passes the request on to the process it started.
        process.terminate()
        try:
            process.wait(timeout=then)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# The same as text for a room script (which imports subprocess).
CHILD_END_PROCESS = "\n" + inspect.getsource(end_process)


def make_test_authority(folder):
    """A certificate authority and a certificate for 127.0.0.1 that it signs, in
    `folder`/keys: the paths of the authority's certificate, the certificate and its key."""
    keys = os.path.join(folder, "keys")
    os.makedirs(keys)
    ca_key, ca = os.path.join(keys, "ca.key"), os.path.join(keys, "ca.pem")
    key, csr, cert = (os.path.join(keys, n) for n in ("s.key", "s.csr", "s.pem"))
    ext = os.path.join(keys, "s.ext")
    with open(ext, "w", encoding="utf-8") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for command in (
        ["openssl", "req", "-x509", *ec, "-days", "1", "-subj", "/CN=Test-CA", "-keyout",
         ca_key, "-out", ca, "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign"],
        ["openssl", "req", *ec, "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr],
        ["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key,
         "-CAcreateserial", "-days", "1", "-extfile", ext, "-out", cert],
    ):
        subprocess.run(["timeout", "60", *command], check=True, capture_output=True)
    return ca, cert, key


def main():
    """Runs the cases of the calling file (its __main__ module) with unittest's runner and
    its arguments; exits with a failure when a case failed or when no case ran at all."""
    program = unittest.main(module="__main__", exit=False)
    result = program.result
    if result.testsRun == 0:
        print("no test case ran", file=sys.stderr)
        sys.exit(1)
    sys.exit(0 if result.wasSuccessful() else 1)
