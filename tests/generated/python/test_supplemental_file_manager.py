"""The room screen's supplemental file as a host drives it through Core: slides made with
Pillow stepped through in the active slide show, and pictures letterboxed to 3:2 (the
canvas and the picture's place measured with NumPy)."""
import os
import unittest

import numpy
from PIL import Image

import dorvask
from bindingtest import EngineTest


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class SupplementalFileManagerTest(EngineTest):
    def test_slides_of_the_active_show_in_turn(self):
        driver = dorvask.ExecutionDriver()
        self.assertEqual(driver.Initialize(False), 0)
        try:
            core = driver.GetApp().GetCore()
            library = core.GetSupplementalLibrary()
            for name, size in (("a.png", (900, 450)), ("b.png", (300, 400))):
                source = os.path.join(self.folder, name)
                Image.new("RGB", size, (10, 200, 30)).save(source)
                self.assertTrue(library.AddFile(source, ""))
            library.SetActiveFilesList("")
            manager = core.GetSupplementalFileManager()
            for index, slide, name in ((0, 0, "a.png"), (1, 1, "b.png"), (2, 2, ""),
                                       (3, 0, "a.png"), (-1, 2, "")):
                manager.SetSlideIndex(index)
                self.assertEqual((manager.GetSlideIndex(), manager.GetDisplayImageName()),
                                 (slide, name), index)
            manager.SetDisplayImage(os.path.join("supplemental", "b.png"))
            self.assertEqual(manager.GetDisplayImageName(), "b.png")
            manager.SetDisplayImage("")
            self.assertEqual(manager.GetDisplayImageName(), "")
        finally:
            driver.Close()
            del driver

    def test_pictures_are_letterboxed_to_three_by_two(self):
        for (width, height), canvas, (x, y) in (((900, 450), (900, 600), (0, 75)),
                                                ((300, 400), (600, 400), (150, 0)),
                                                ((1200, 800), (1200, 800), (0, 0))):
            picture = numpy.full((1, height, width, 4), 200, numpy.uint8)
            shown = dorvask.SupplementalFileManager.Letterbox(
                dorvask.GetRasterFromNumpyArray(picture))
            pixels = numpy.asarray(shown)[0]
            self.assertEqual(pixels.shape[:2], (canvas[1], canvas[0]), (width, height))
            lit = numpy.argwhere(pixels[:, :, 0] == 200)
            self.assertEqual(tuple(lit.min(axis=0)), (y, x), (width, height))
            self.assertEqual(tuple(lit.max(axis=0)), (y + height - 1, x + width - 1))
            self.assertEqual(len(lit), width * height)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
