"""The narration library as a host reaches it, in a home of the test's own: the first start's
catalogue, the file-or-folder rule of a loaded catalogue, a new narration under a free name,
reordering, and narration files written field by field with struct and read back."""
import json
import os
import struct
import unittest

import dorvask
from bindingtest import BindingTest


def empty_narration(version):
    """An empty narration of that version, written with struct."""
    body = struct.pack("<HI", version, 0) + struct.pack("<iii", 0, 0, 0) + struct.pack("<QQ", 0, 0)
    if version >= 2:
        body += struct.pack("<Q", 0)
    if version >= 3:
        body += struct.pack("<i", 0)
    if version >= 4:
        body += struct.pack("<i", 0)
    return body


class Saved(dorvask.CSharpCallback):
    def __init__(self):
        super().__init__()
        self.paths = []

    def PerformVoidCallbackStringArg(self, text):
        self.paths.append(text)


class NarrationLibraryTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.root = self.sandbox_home()

    def put(self, path, data=None):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(empty_narration(5) if data is None else data)

    def catalogue(self):
        with open(os.path.join(self.root, "narrationLibrary.json")) as f:
            return json.load(f)

    def test_first_start_catalogues_the_folder(self):
        for path in ("narration/a.ven", "narration/b.vea", "narration/Unit/c.ven"):
            self.put(path)
        library = dorvask.NarrationLibrary()
        self.assertEqual(library.ReloadLibrary(), 0)
        listing = os.listdir(os.path.join(self.root, "narration"))
        entries = self.catalogue()
        self.assertEqual([e["path"] for e in entries],
                         ["narration/Unit", "narration/Unit/c.ven", "narration/a.ven", "narration/b.vea"])
        indices = {e["path"]: e["index"] for e in entries}
        self.assertEqual(indices["narration/Unit/c.ven"], 0)
        self.assertEqual(sorted(indices[p] for p in ("narration/a.ven", "narration/b.vea", "narration/Unit")),
                         [0, 1, 2])
        self.assertEqual(len(listing), 3)
        self.assertEqual(list(library.GetFolders()), ["narration/Unit"])
        self.assertEqual(sorted(library.GetFileNames()), ["a", "b", "c"])

    def test_loaded_entries_are_files_by_extension(self):
        # Entries whose file is gone are dropped at load: these are on disk.
        self.put("narration/Tour.VeN")
        with open(os.path.join(self.root, "narration", "readme.txt"), "w") as f:
            f.write("notes")
        with open(os.path.join(self.root, "narrationLibrary.json"), "w") as f:
            json.dump([{"index": 0, "path": "narration/readme.txt"},
                       {"index": 1, "path": "narration/Tour.VeN"},
                       {"index": 2, "path": "../outside.ven"}], f)
        library = dorvask.NarrationLibrary()
        library.ReloadLibrary()
        self.assertEqual(list(library.GetFolders()), ["narration/readme.txt"])
        self.assertEqual(list(library.GetFiles()), ["narration/Tour.VeN"])
        self.assertIn("outside", self.log.text())

    def test_a_new_narration_takes_a_free_name_first_in_its_folder(self):
        self.put("narration/Tour.ven")
        self.put("narration/Unit/Tour2.ven")
        library = dorvask.NarrationLibrary()
        library.ReloadLibrary()
        before = library.GetIndexByPath("narration/Tour.ven")
        saved = Saved()
        library.SetNarrationStrSavedCallback(saved)
        narration = dorvask.NarrationFile()
        narration.SetFormatVersion(5)
        self.assertEqual(len(narration.Encode()), 50)
        path = library.CreateNarrationFile(narration, "Tour")
        library.SetNarrationStrSavedCallback(None)
        self.assertEqual(path, "narration/Tour3.ven")
        self.assertEqual(saved.paths, ["narration/Tour3.ven"])
        self.assertEqual(library.GetIndexByPath("narration/Tour3.ven"), 0)
        self.assertEqual(library.GetIndexByPath("narration/Tour.ven"), before + 1)
        with open(os.path.join(self.root, "narration", "Tour3.ven"), "rb") as f:
            self.assertEqual(f.read(), empty_narration(5))

    def test_reordering_and_removing(self):
        for i in range(5):
            self.put("narration/A/e%d.ven" % i)
        os.makedirs(self.root, exist_ok=True)
        with open(os.path.join(self.root, "narrationLibrary.json"), "w") as f:
            json.dump([{"index": 0, "path": "narration/A"}] +
                      [{"index": i, "path": "narration/A/e%d.ven" % i} for i in range(5)], f)
        library = dorvask.NarrationLibrary()
        library.ReloadLibrary()
        library.UpdateIndex(1, 3, "narration/A/e3.ven")
        self.assertEqual([library.GetIndexByPath("narration/A/e%d.ven" % i) for i in range(5)],
                         [0, 2, 3, 1, 4])
        self.assertTrue(library.RemoveFile("narration/A/e1.ven"))
        self.assertEqual({e["path"]: e["index"] for e in self.catalogue()},
                         {"narration/A": 0, "narration/A/e0.ven": 0, "narration/A/e2.ven": 2,
                          "narration/A/e3.ven": 1, "narration/A/e4.ven": 3})
        self.assertFalse(library.RemoveFile("narration/A/e1.ven"))

    def test_old_versions_read_through_the_binding(self):
        for version in (1, 3, 4, 5):
            narration = dorvask.NarrationFile()
            self.assertTrue(narration.Decode(empty_narration(version)))
            self.assertEqual(narration.GetFormatVersion(), version)
            self.assertEqual(narration.Encode(), empty_narration(version))
        self.assertFalse(dorvask.NarrationFile().Decode(empty_narration(5)[:20]))


if __name__ == "__main__":
    unittest.main()
