"""The presentation library as a host reaches it, in a home of the test's own: files written
with struct and read back byte for byte, imports of single files and archives, paths that
stay inside the library, protection with the host's key and thumbnails decoded as Pillow
decodes them."""
import base64
import io
import json
import os
import struct
import zipfile

import numpy
from PIL import Image

import dorvask
from bindingtest import BindingTest


def string(text):
    data = text.encode("utf-8")
    return struct.pack("<i", len(data)) + data


def presentation(version, title, preview=b"", author="Ann", build=3):
    """A presentation without content: header, no tags, the preview, empty lists."""
    data = struct.pack("<HI", version, build) + string(title) + string(author) + string("") + string("")
    data += struct.pack("<i", 0) + struct.pack("<Q", len(preview)) + preview
    data += struct.pack("<iii", 0, 0, 0)
    if version & 0x7FFF >= 3:
        data += struct.pack("<ii", 0, 0)
    return data


class PresentationLibraryTest(BindingTest):
    def setUp(self):
        super().setUp()
        self.root = self.sandbox_home()
        self.shelf = os.path.join(self.folder, "shelf")
        os.makedirs(os.path.join(self.root, "presentation"))
        os.makedirs(self.shelf)

    def put(self, folder, name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def library(self):
        library = dorvask.PresentationLibrary()
        library.ReloadLibrary()
        return library

    def names(self, library):
        return [entry.fileName for entry in library.GetEntries()]

    def test_files_written_with_struct_read_back_byte_equal(self):
        empty = dorvask.PresentationFile()
        empty.header.formatVersion = 5
        self.assertEqual(empty.Encode(), presentation(5, "", author="", build=0))
        self.assertEqual(len(empty.Encode()), 54)
        for version in (2, 4, 5):
            data = presentation(version, "T")
            file = dorvask.PresentationFile()
            self.assertTrue(file.Decode(data))
            self.assertEqual(file.header.GetVersion(), version)
            self.assertEqual(file.Encode(), data)
        newer = dorvask.PresentationFile()
        self.assertTrue(newer.Decode(presentation(6, "T")))
        self.assertEqual(newer.Encode(), presentation(6, "T"))
        self.assertFalse(newer.Decode(presentation(5, "T")[:-3]))

    def test_imports_of_files_and_archives(self):
        library = self.library()
        self.assertEqual(library.ImportPresentation(self.put(self.shelf, "A.VEP", presentation(5, "A"))),
                         "File type is not a presentation")
        one = self.put(self.shelf, "one.vep", presentation(5, "one"))
        self.assertEqual(library.ImportPresentation(one), "Presentation was successfully added.")
        self.assertEqual(library.ImportPresentation(one), "Presentation already exists.")
        archive = os.path.join(self.shelf, "bundle.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("one.vep", presentation(5, "one"))
            z.writestr("two.vep", presentation(5, "two"))
            z.writestr("notes.txt", "ignored")
        self.assertEqual(library.ImportPresentation(archive), "Presentation already exists.")
        self.assertEqual(self.names(library), ["one.vep", "two.vep"])
        self.assertTrue(os.path.isfile(os.path.join(self.root, "presentation", "two.vep")))
        with open(os.path.join(self.root, "presentationLibrary.json")) as f:
            index = json.load(f)
        self.assertEqual(index["Version"], "1.0")
        self.assertEqual([e["FileName"] for e in index["Presentations"]], ["one.vep", "two.vep"])
        self.assertEqual(self.library().GetPresentationFile("two").header.title, "two")
        broken = self.put(self.shelf, "broken.zip", b"PK not an archive")
        self.assertEqual(library.ImportPresentation(broken), "File type is not a presentation")

    def test_paths_stay_inside_the_library(self):
        outside = self.put(self.root, "x.vep", presentation(5, "x"))
        inside = self.put(os.path.join(self.root, "presentation"), "x.vep", presentation(5, "x"))
        library = self.library()
        self.assertEqual(self.names(library), ["x.vep"])
        library.RemoveFile("../x.vep")
        self.assertTrue(os.path.exists(outside))
        self.assertFalse(os.path.exists(inside))
        self.assertEqual(self.names(library), [])
        self.assertFalse(library.UpdatePresentationFile(dorvask.PresentationFile()))
        file = dorvask.PresentationFile()
        file.header.formatVersion = 5
        file.header.title = "../escape"
        # The title names a file inside the folder, its separators and ".." made "_".
        self.assertTrue(library.UpdatePresentationFile(file))
        self.assertFalse(os.path.exists(os.path.join(self.root, "escape.vep")))
        self.assertTrue(os.path.exists(os.path.join(self.root, "presentation", "___escape.vep")))
        self.assertIn("___escape.vep", self.names(library))
        with open(os.path.join(self.root, "presentationLibrary.json"), "w") as f:
            json.dump({"Presentations": [{"FileName": "../x.vep"}, {"FileName": "ok.vep"}],
                       "Version": "1.0"}, f)
        self.assertEqual(self.names(self.library()), ["ok.vep"])

    def test_protection_with_the_hosts_key(self):
        data = presentation(5, "Talk")
        path = self.put(os.path.join(self.root, "presentation"), "Talk.vep", data)
        self.put(os.path.join(self.root, "presentation"), "Old.vep", presentation(4, "Old"))
        library = self.library()
        self.assertFalse(library.EncryptPresentationFile("Talk"))
        library.SetEncryptionKey("secret key")
        self.assertTrue(library.EncryptPresentationFile("Talk"))
        with open(path, "rb") as f:
            protected = f.read()
        self.assertEqual(len(protected), len(data))
        self.assertEqual(struct.unpack("<H", protected[:2])[0], 0x8005)
        self.assertEqual(protected[6:18], string("Talk") + string("Ann")[:4])
        self.assertNotEqual(protected[26:], data[26:])
        self.assertFalse(library.EncryptPresentationFile("Talk"))
        self.assertIn("Presentation Talk is already encrypted.", self.log.text())
        with open(path, "rb") as f:
            self.assertEqual(f.read(), protected)
        self.assertEqual(library.GetPresentationFile("Talk").header.title, "Talk")
        self.assertEqual(self.library().GetPresentationFile("Talk").header.title, "")
        self.assertIn("Cannot open encrypted presentation Talk without key.", self.log.text())

        # An update of a protected presentation is scrambled again.
        file = library.GetPresentationFile("Talk")
        file.header.author = "Bob"
        self.assertTrue(library.UpdatePresentationFile(file))
        with open(path, "rb") as f:
            self.assertEqual(struct.unpack("<H", f.read(2))[0], 0x8005)
        self.assertEqual(library.GetPresentationFile("Talk").header.author, "Bob")

        # Old formats count by their version, protected or not.
        self.assertTrue(library.DoOldFormatPresentationsExist())
        self.assertTrue(library.EncryptPresentationFile("Old"))
        self.assertTrue(library.DoOldFormatPresentationsExist())
        library.RemoveFile("Old.vep")
        self.assertFalse(library.DoOldFormatPresentationsExist())

    def test_thumbnails_equal_pillows_decoding(self):
        self.put(os.path.join(self.root, "presentation"), "P.vep", presentation(5, "P"))
        library = self.library()
        pixels = numpy.zeros((1, 3, 5, 3), dtype=numpy.uint8)
        pixels[0, :, :, 0] = numpy.arange(15, dtype=numpy.uint8).reshape(3, 5) * 10
        pixels[0, 2, 4] = (1, 2, 3)
        library.SetThumbnailImage("P.vep", dorvask.GetRasterFromNumpyArray(pixels))
        os.remove(os.path.join(self.root, "presentationLibrary.json"))
        library = self.library()
        with open(os.path.join(self.root, "presentationLibrary.json")) as f:
            cached = json.load(f)["Presentations"][0]["Thumbnail"]
        image = numpy.asarray(Image.open(io.BytesIO(base64.b64decode(cached))).convert("RGB"))
        # The picture's first row is the image's bottom row.
        self.assertTrue(numpy.array_equal(image[::-1], pixels[0]))
        thumbnail = numpy.asarray(library.GetThumbnailImage("P.vep"))
        self.assertTrue(numpy.array_equal(thumbnail[0], pixels[0]))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
