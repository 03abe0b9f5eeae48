"""A PACS archive as a Python host meets it: the study is found, retrieved into
TempDCM and opened as a project with the DICOM reader and a conversion."""
import os
import shutil
import socket
import subprocess
import time
import unittest

import dorvask
from bindingtest import BindingTest

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
CT_SERIES = "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/98892001/CT5N"
CT_STUDY = "1.3.6.1.4.1.5962.1.1.0.0.0.1194734704.16302.0.1"


# Why an archive test is skipped where it is, None where it runs.
NO_ARCHIVE = (None if os.path.isdir(CT_SERIES) and shutil.which("dcmqrscp")
              else "dcmqrscp or pydicom's test files are missing")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def end_archive(test):
    """Ends the archive process that start_archive began for the test, if it did."""
    if test.archive:
        test.archive.terminate()
        test.archive.wait(10)
        test.archive = None


@unittest.skipIf(NO_ARCHIVE, NO_ARCHIVE)
class ArchiveTest(BindingTest):
    """A test with the settings of a host that retrieves into TempDCM, and DCMTK's
    dcmqrscp serving pydicom's CT series on loopback (start_archive), ended after it."""

    def setUp(self):
        super().setUp()
        self.saved_state = os.environ.get("XDG_STATE_HOME")
        os.environ["XDG_STATE_HOME"] = os.path.join(self.folder, "state")
        dorvask.SetSettingsFolder(self.folder)
        dorvask.FileSystem.AddResourcesSearchPath(os.path.join(REPOSITORY, "data"))
        dorvask.ConfigManager.Init()
        dorvask.ConfigManager.LoadConfig()
        dorvask.ConfigManager.SetStringVariable("aeTitle", "VELTRIN")
        self.move_port = free_port()
        dorvask.ConfigManager.SetIntVariable("dicomMovePort", self.move_port)
        self.archive = None

    def tearDown(self):
        end_archive(self)
        if self.saved_state is None:
            os.environ.pop("XDG_STATE_HOME", None)
        else:
            os.environ["XDG_STATE_HOME"] = self.saved_state
        super().tearDown()

    def start_archive(self, disable_get):
        db = os.path.join(self.folder, "db")
        os.makedirs(db)
        files = []
        for name in sorted(os.listdir(CT_SERIES)):
            files.append(os.path.join(db, name + ".dcm"))
            shutil.copy(os.path.join(CT_SERIES, name), files[-1])
        subprocess.run(["timeout", "60", "dcmqridx", db] + files, check=True)
        port = free_port()
        config = os.path.join(self.folder, "dcmqrscp.cfg")
        with open(config, "w") as f:
            f.write("NetworkTCPPort = %d\nMaxPDUSize = 16384\nMaxAssociations = 16\n"
                    "HostTable BEGIN\nveltrin = (VELTRIN, 127.0.0.1, %d)\nHostTable END\n"
                    "VendorTable BEGIN\nVendorTable END\n"
                    "AETable BEGIN\nARCHIVE %s RW (200, 1024mb) ANY\nAETable END\n"
                    % (port, self.move_port, db))
        command = ["timeout", "120", "dcmqrscp", "-c", config, str(port)]
        if disable_get:
            command.insert(3, "--disable-get")
        self.archive = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        for _ in range(200):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", port)) == 0:
                    break
            time.sleep(0.025)
        server = dorvask.DicomServerInfo()
        server.name, server.aeTitle, server.host, server.port = "Archive", "ARCHIVE", "127.0.0.1", str(port)
        return server

    def stop_archive(self):
        if self.archive:
            end_archive(self)
            shutil.rmtree(os.path.join(self.folder, "db"))


class PacsTest(ArchiveTest):
    def test_a_found_study_is_retrieved_and_opens_as_a_project(self):
        for disable_get in (False, True):
            with self.subTest(move=disable_get):
                self.stop_archive()
                server = self.start_archive(disable_get)
                query = dorvask.DICOMQuery()
                query.SaveServers(dorvask.DicomServerList([server]))
                stored = dorvask.DICOMQuery.LoadServers()
                self.assertEqual([s.port for s in stored], [server.port])

                rows = query.Query(stored[0], dorvask.DicomEntry())
                self.assertEqual(len(rows), 1, self.log.text())
                self.assertEqual(rows[0].studyID, CT_STUDY)

                result = query.Load(stored[0], rows[0].id, rows[0].studyID)
                self.assertTrue(result.succeeded, result.reason)
                self.assertEqual(result.objectCount, 5)

                folder = os.path.join(os.environ["XDG_STATE_HOME"], "Veltrin", "TempDCM")
                files = sorted(os.path.join(folder, n) for n in os.listdir(folder))
                self.assertEqual(len(files), 5)
                provider = dorvask.OpenDICOMs(files)
                self.assertEqual(tuple(provider.GetSize()), (16, 16, 5))
                project = self.convert_into(provider, "study%d" % disable_get)
                self.assertEqual(tuple(project.GetUnpaddedImageDimensions()), (16, 16, 5))
                project.Close()

    def test_an_unknown_study_fails_with_a_reason(self):
        server = self.start_archive(False)
        result = dorvask.DICOMQuery().Load(server, "", "1.2.3.4")
        self.assertFalse(result.succeeded)
        self.assertEqual(result.objectCount, 0)
        self.assertIn("no object", result.reason)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
