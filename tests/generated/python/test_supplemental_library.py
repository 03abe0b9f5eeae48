"""The supplemental library as a host reaches it, in a home of the test's own: formats,
pictures scaled for the room screen (measured with Pillow), and a slide show exported,
listed with zipfile and imported into another home with its order."""
import json
import os
import shutil
import tempfile
import unittest
import zipfile

import dorvask
from bindingtest import BindingTest
from PIL import Image


class SupplementalLibraryTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.saved_env = {k: os.environ.get(k) for k in ("HOME", "XDG_DATA_HOME")}
        self.use_home(self.folder)
        self.load_default_settings()

    def tearDown(self):
        for name, value in self.saved_env.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        super().tearDown()

    def use_home(self, home):
        os.environ["HOME"] = home
        os.environ["XDG_DATA_HOME"] = os.path.join(home, "data")
        self.root = os.path.join(home, "data", "Veltrin")

    def test_formats_by_name(self):
        library = dorvask.SupplementalLibrary
        for name, expected in (("a.png", library.Image), ("a.PNG", library.Image),
                               ("a.vex", library.Card), ("a.mp4", library.Video),
                               ("Lecture", library.Folder), ("a.jpg", library.Unknown)):
            self.assertEqual(library.GetFileFormat(name), expected, name)

    def test_pictures_are_scaled_to_the_room_screen(self):
        library = dorvask.SupplementalLibrary()
        library.ReloadLibrary()
        for size, stored in (((1920, 1080), (1080, 607)), ((4032, 3024), (1080, 810))):
            source = os.path.join(self.folder, "p%dx%d.png" % size)
            Image.new("RGB", size, (1, 2, 3)).save(source)
            self.assertTrue(library.AddFile(source, ""))
            with Image.open(os.path.join(self.root, "supplemental", os.path.basename(source))) as image:
                self.assertEqual(image.size, stored)
        self.assertEqual(len(library.GetFilesOfFormat(dorvask.SupplementalLibrary.Image)), 2)
        self.assertEqual(len(library.GetActiveFilesList()), 2)

    def test_a_slide_show_travels_with_its_order(self):
        library = dorvask.SupplementalLibrary()
        library.ReloadLibrary()
        self.assertTrue(library.AddFolder(os.path.join(self.root, "supplemental", "Lecture")))
        for name in ("b.mp4", "a.png"):
            source = os.path.join(self.folder, name)
            if name.endswith(".png"):
                Image.new("RGB", (4, 4)).save(source)
            else:
                with open(source, "wb") as f:
                    f.write(b"movie")
            self.assertTrue(library.AddFile(source, "Lecture/"))
        library.UpdateIndex(0, 1, "supplemental/Lecture/a.png")
        destination = os.path.join(self.folder, "Lecture")
        self.assertTrue(library.ExportSlideShow("supplemental/Lecture", destination))
        with zipfile.ZipFile(destination + ".veSlides") as archive:
            names = archive.namelist()
            self.assertEqual(names[-1], "indices.json")
            self.assertEqual(sorted(names[:-1]), ["a.png", "b.mp4"])
            self.assertTrue(all(i.compress_type == zipfile.ZIP_STORED for i in archive.infolist()))
            order = {e["path"]: e["index"] for e in json.loads(archive.read("indices.json"))}
        self.assertEqual(order, {"a.png": 0, "b.mp4": 1})

        other = tempfile.mkdtemp(prefix="veltrin-python-")
        try:
            self.use_home(other)
            elsewhere = dorvask.SupplementalLibrary()
            elsewhere.ReloadLibrary()
            result = list(elsewhere.ImportSlideShow(destination + ".veSlides"))
            self.assertEqual(result[0], "supplemental/Lecture")
            self.assertEqual(elsewhere.GetIndexByPath("supplemental/Lecture/a.png"), 0)
            self.assertEqual(elsewhere.GetIndexByPath("supplemental/Lecture/b.mp4"), 1)
            elsewhere.SetActiveFilesList("Lecture")
            self.assertEqual(list(elsewhere.GetActiveFilesList()),
                             ["supplemental/Lecture/a.png", "supplemental/Lecture/b.mp4"])
        finally:
            self.use_home(self.folder)
            shutil.rmtree(other, ignore_errors=True)

    def test_archive_entries_stay_inside(self):
        evil = os.path.join(self.folder, "Evil.veSlides")
        with zipfile.ZipFile(evil, "w") as archive:
            archive.writestr("../x.png", b"x")
            archive.writestr("ok.png", b"ok")
            archive.writestr("indices.json", json.dumps([{"index": 0, "path": "../x.png"},
                                                         {"index": 1, "path": "ok.png"}]))
        library = dorvask.SupplementalLibrary()
        library.ReloadLibrary()
        self.assertEqual(list(library.ImportSlideShow(evil)),
                         ["supplemental/Evil", "supplemental/Evil/ok.png"])
        self.assertFalse(os.path.exists(os.path.join(self.root, "supplemental", "x.png")))
        self.assertFalse(os.path.exists(os.path.join(self.root, "x.png")))
        text = os.path.join(self.folder, "Text.veSlides")
        with open(text, "w") as f:
            f.write("not an archive")
        self.assertEqual(list(library.ImportSlideShow(text)), [])


if __name__ == "__main__":
    unittest.main()
