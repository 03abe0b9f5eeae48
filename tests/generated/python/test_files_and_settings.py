"""ZIP archives through file handles, the configuration store, and engine
exceptions reaching Python."""
import os
import sys

import dorvask
from bindingtest import BindingTest

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


class ZipTest(BindingTest):
    def write_archive(self, path, password):
        source = os.path.join(self.folder, "source.bin")
        with open(source, "wb") as f:
            f.write(bytes(range(256)) * 40)
        archive = dorvask.FileSystem.OpenFile(path, dorvask.IFile.FILE_WRITE, dorvask.WorkingDir)
        self.assertTrue(archive.Valid())
        writer = dorvask.ZipWriter(archive, password)
        writer.AddDirectory("data/", True)
        for method in (0, 8, 30):
            data = dorvask.FileSystem.OpenFile(source, dorvask.IFile.FILE_READ, dorvask.WorkingDir)
            writer.AddFile("data/m%d.bin" % method, data, method, method == 30)
        del writer  # the central directory is written now
        archive.Close()

    def test_archive_round_trip(self):
        path = os.path.join(self.folder, "a.zip")
        self.write_archive(path, "secret")
        reader = dorvask.ZipReader(
            dorvask.FileSystem.OpenFile(path, dorvask.IFile.FILE_READ, dorvask.WorkingDir), "secret")
        self.assertTrue(reader.IsValid())
        self.assertTrue(reader.DirExists("data"))
        self.assertEqual(sorted(reader.GetDirectory("data").m_files.keys()),
                         ["m0.bin", "m30.bin", "m8.bin"])
        for method in (0, 8, 30):
            entry = reader.OpenFile("data/m%d.bin" % method)
            self.assertEqual(entry.GetSize(), 10240)
            self.assertEqual(entry.ReadBytes(10240), bytes(range(256)) * 40)
        self.assertFalse(reader.OpenFile("data/none.bin").Valid())

        # The scrambled entry needs the password.
        wrong = dorvask.ZipReader(
            dorvask.FileSystem.OpenFile(path, dorvask.IFile.FILE_READ, dorvask.WorkingDir), "other")
        self.assertFalse(wrong.FileExists("data/m30.bin"))

    def test_archives_as_resources(self):
        path = os.path.join(self.folder, "r.zip")
        self.write_archive(path, "")
        dorvask.FileSystem.AddArchive(dorvask.ZipReader(
            dorvask.FileSystem.OpenFile(path, dorvask.IFile.FILE_READ, dorvask.WorkingDir), ""))
        self.assertTrue(dorvask.FileSystem.IsFile("data/m8.bin", dorvask.Resources))


class SettingsTest(BindingTest):
    def test_settings_and_the_change_callback(self):
        dorvask.SetSettingsFolder(self.folder)
        dorvask.FileSystem.AddResourcesSearchPath(os.path.join(REPOSITORY, "data"))
        dorvask.ConfigManager.Init()
        dorvask.ConfigManager.LoadConfig()
        self.assertTrue(os.path.exists(os.path.join(self.folder, "config.xml")))

        class Counting(dorvask.CSharpCallback):
            calls = 0

            def PerformVoidCallback(self):
                Counting.calls += 1

        dorvask.ConfigManager.SetVariableChangedCallback(dorvask.MakeVoidFunction(Counting()))
        dorvask.ConfigManager.SetBoolVariable("demoMode", True)
        dorvask.ConfigManager.SetIntVariable("captureFrameRate", 25)
        dorvask.ConfigManager.SetStringVariable("someText", "a 100% value")
        self.assertTrue(dorvask.ConfigManager.GetBoolVariable("demoMode"))
        self.assertEqual(dorvask.ConfigManager.GetIntVariable("captureFrameRate"), 25)
        self.assertEqual(dorvask.ConfigManager.GetStringVariable("someText"), "a 100% value")
        self.assertEqual(Counting.calls, 3)

        dorvask.ConfigManager.SetVariableChangedCallback(dorvask.VoidFunction())
        dorvask.ConfigManager.SetBoolVariable("demoMode", False)
        self.assertEqual(Counting.calls, 3)

        # A callback that raises is reported; the store goes on.
        class Failing(dorvask.CSharpCallback):
            def PerformVoidCallback(self):
                raise RuntimeError("callback broke")

        reported = []
        previous = sys.unraisablehook
        sys.unraisablehook = lambda info: reported.append(info.exc_value)
        try:
            dorvask.ConfigManager.SetVariableChangedCallback(dorvask.MakeVoidFunction(Failing()))
            dorvask.ConfigManager.SetIntVariable("captureFrameRate", 30)
        finally:
            sys.unraisablehook = previous
            dorvask.ConfigManager.SetVariableChangedCallback(dorvask.VoidFunction())
        self.assertEqual([str(e) for e in reported], ["callback broke"])
        self.assertEqual(dorvask.ConfigManager.GetIntVariable("captureFrameRate"), 30)
        dorvask.SetSettingsFolder("")


class ExceptionTest(BindingTest):
    def test_engine_exceptions_become_python_exceptions(self):
        with self.assertRaisesRegex(OSError, "nonexistent"):
            dorvask.FileSystem.MkDir("/nonexistent-veltrin/a/b")
        with self.assertRaises(IndexError):
            dorvask.StringVector(["a"])[3]
        with self.assertRaises(TypeError):
            dorvask.FileSystem.MkDir(42)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
