"""Pictures written as PNG, JPEG and TIFF from the host, read back by independent readers."""
import os

import numpy
import tifffile
from PIL import Image

import dorvask
from bindingtest import BindingTest


class SaveImageTest(BindingTest):
    def path(self, name):
        return os.path.join(self.folder, name)

    def test_png_file_is_the_picture_upside_down(self):
        # The renderer's rows run bottom up; the file's top row is the last stored one.
        pixels = numpy.arange(2 * 3 * 3, dtype=numpy.uint8).reshape(1, 2, 3, 3) * 10
        picture = dorvask.GetRasterFromNumpyArray(pixels)
        dorvask.WritePngFile(picture, self.path("p.png"), dorvask.WorkingDir, False)
        numpy.testing.assert_array_equal(numpy.asarray(Image.open(self.path("p.png"))),
                                         pixels[0, ::-1])
        self.assertEqual(bytes(dorvask.Raster2PNG(picture)), open(self.path("p.png"), "rb").read())
        self.assertEqual(bytes(dorvask.Raster2JPEG(picture, 90))[:2], b"\xff\xd8")

    def test_tiff_writers_keep_the_stored_rows(self):
        labels = numpy.array([[[0, 5, 3], [5, 9, 0]]], dtype=numpy.uint16)
        raster = dorvask.GetRasterFromNumpyArray(labels)
        dorvask.WriteTiffFile(raster, 1, self.path("l.tif"), False)
        numpy.testing.assert_array_equal(tifffile.imread(self.path("l.tif")), labels[0])
        excluded = bytearray(8192)
        excluded[0] = 1 << 5
        dorvask.WriteTiffFileWithExclusion(raster, dorvask.ByteVector(excluded), self.path("x.tif"))
        numpy.testing.assert_array_equal(tifffile.imread(self.path("x.tif")),
                                         [[0, 0, 3], [0, 9, 0]])

    def test_resize(self):
        picture = dorvask.GetRasterFromNumpyArray(numpy.full((1, 4, 4, 3), 77, numpy.uint8))
        larger = dorvask.Resize(picture, (8, 6))
        self.assertEqual(tuple(larger.GetSize()), (8, 6, 1))
        self.assertTrue((numpy.asarray(larger) == 77).all())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
