"""The card store as a host and an outside reader see it: the manager's store read back
with plyvel (keys "<project>::<32 hex digits>", values the card's byte form), a project's
listing against plyvel's own prefix scan, card files byte for byte, and the picture panels
with their sources as the bindings give them."""
import base64
import io
import os
import re
import time

import numpy
import plyvel
from PIL import Image

import dorvask
from bindingtest import BindingTest
from test_cards import decode_card


def card(project, title):
    c = dorvask.CardRecord()
    c.m_projectName = project
    c.m_title = title
    c.m_hasPose = True
    return c


class CardStoreTest(BindingTest):
    def test_the_store_holds_keys_and_values_an_outside_reader_can_read(self):
        folder = os.path.join(self.folder, "cards")
        cards = dorvask.CardManager(folder)
        self.assertTrue(cards.IsStoreOpen(), cards.GetStoreError())
        ids = {}
        for project, count in (("abc d", 1), ("abc", 2), ("abcd", 1), ("a:b", 1)):
            for n in range(count):
                card_id = dorvask.CardManager.NewCardId()
                self.assertRegex(card_id, r"^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$")
                self.assertTrue(cards.SaveCardToDB(project, card_id, card(project, "%s %d" % (project, n))))
                ids.setdefault(project, []).append(card_id)
        self.assertEqual(len(set(sum(ids.values(), []))), 5, "every id is new")
        listed = cards.GetProjectCards("abc")
        self.assertEqual(sorted(listed.keys()), sorted(ids["abc"]))
        self.assertEqual(len(cards.GetProjectCards("a:b")), 0)
        self.assertEqual(cards.GetCard("a:b", ids["a:b"][0]).m_title, "a:b 0")
        self.assertEqual(cards.GetCard("abc", "0" * 32).m_currentFrame, -1)
        del cards  # closes the store for the outside reader

        db = plyvel.DB(folder)
        try:
            keys = [k.decode() for k, _ in db]
            self.assertEqual(len(keys), 5)
            for key in keys:
                self.assertRegex(key, r"^(abc d|abc|abcd|a:b)::[0-9a-f]{32}$")
            for key, value in db.iterator(prefix=b"abc::"):
                decoded = decode_card(value)
                self.assertEqual(decoded["name"], "abc")
                read = dorvask.CardRecord()
                self.assertTrue(read.Decode(value))
                self.assertEqual(read.Encode(), value)
        finally:
            db.close()

    def test_saved_pictures_and_thumbnails_decode_with_pillow(self):
        self.sandbox_home()
        pictures = os.path.join(self.folder, "Pictures")
        saved = os.environ.get("XDG_PICTURES_DIR")
        self.addCleanup(lambda: os.environ.pop("XDG_PICTURES_DIR", None) if saved is None
                        else os.environ.__setitem__("XDG_PICTURES_DIR", saved))
        os.environ["XDG_PICTURES_DIR"] = pictures
        cards = dorvask.CardManager(os.path.join(self.folder, "cards"))
        self.assertTrue(cards.IsStoreOpen(), cards.GetStoreError())
        sizes = {"wide": (100, 60), "tiny": (5, 3)}
        shown = {}
        for project, (w, h) in sizes.items():
            pixels = (numpy.arange(w * h * 3, dtype=numpy.uint32) * 7 % 256).astype(numpy.uint8)
            shown[project] = pixels.reshape(1, h, w, 3)
            cards.SaveCard(card(project, project), dorvask.GetRasterFromNumpyArray(shown[project]))
        # The save runs on a worker; the store holds the card once it is done.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not all(
                len(cards.GetProjectCards(p)) == 1 for p in sizes):
            time.sleep(0.05)
        expected_thumbnails = {"wide": (12, 7), "tiny": (1, 1)}
        for project, (w, h) in sizes.items():
            stored = list(cards.GetProjectCards(project).values())
            self.assertEqual(len(stored), 1, project)
            full = Image.open(io.BytesIO(base64.b64decode(stored[0].m_imageDataFull)))
            thumbnail = Image.open(io.BytesIO(base64.b64decode(stored[0].m_imageDataThumbnail)))
            self.assertEqual(full.format, "PNG")
            self.assertEqual(full.size, (w, h), project)
            self.assertEqual(thumbnail.size, expected_thumbnails[project], project)
            # The stored picture is the raster, its first row at the bottom.
            decoded = numpy.asarray(full.convert("RGB"))
            self.assertTrue(numpy.array_equal(decoded[::-1], shown[project][0]), project)
            on_disk = [os.path.join(d, f) for d, _, fs in os.walk(pictures) for f in fs
                       if d.endswith(project)]
            self.assertEqual(len(on_disk), 1, project)
            self.assertEqual(Image.open(on_disk[0]).size, (w, h), project)
        del cards

    def test_card_files_round_trip_byte_for_byte(self):
        c = card("brain", "a file")
        c.m_has_2 = True
        c.m_projectName_2 = "heart"
        path = os.path.join(self.folder, "view.vex")
        self.assertTrue(dorvask.CardManager.SaveCardToFile(c, path))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), c.Encode())
        self.assertTrue(dorvask.CardManager.GetSupplementalCard(path).Equals(c))
        with open(path, "wb") as f:
            f.write(b"\x01\x02\x03")
        self.assertTrue(dorvask.CardManager.GetSupplementalCard(path).Equals(dorvask.CardRecord()))
        self.assertIn("view.vex", self.log.text())

    def test_picture_paths_never_leave_the_pictures_folder(self):
        for name in ("../x", "a/../../b", "c:\\d", "tab\there", ".."):
            path = dorvask.CardManager.PicturePath(name, "2026-01-02_03-04-05")
            self.assertFalse(os.path.normpath(path).startswith(".."), path)
            self.assertFalse(os.path.isabs(path), path)
            self.assertEqual(path.count("/"), 1, path)
            self.assertFalse(re.search(r"[\x00-\x1f:\\]", path), path)

    def test_panels_are_shown_by_source(self):
        render = dorvask.ImageRender()
        slide = dorvask.ImagePanel(0, None, dorvask.vec2(2.0, 1.0))
        studio = dorvask.ImagePanel(2, None, dorvask.vec2(1.0, 1.0))
        render.AddRender(slide)
        render.AddRender(studio)
        render.SetSourceEnabled(0, True)
        self.assertEqual(len(render.GetActivePanels(False)), 1)
        render.SetSourceEnabled(3, False)
        self.assertFalse(slide.GetVisible())
        self.assertTrue(studio.GetVisible())
        slide.SetLayout(5)
        corners = dorvask.ImageRender.GetCorners(slide)
        self.assertAlmostEqual(corners[0].x, -0.05, places=6)
        self.assertAlmostEqual(corners[2].z, -0.05, places=6)
        arc = dorvask.ImageArc(render)
        arc.SetVisible(True)
        arc.Update()
        self.assertEqual(arc.GetPanelCount(), 1)


if __name__ == "__main__":
    import bindingtest
    bindingtest.main()
