"""Rasters as NumPy arrays and back."""

import numpy

import dorvask
from bindingtest import BindingTest


class NumpyTest(BindingTest):
    def test_rgb16_raster_shapes(self):
        raster = dorvask.Raster.ConstructEmpty(dorvask.Raster.RGB16, (10, 20, 30))
        with_channels = dorvask.GetRasterAsNumpyArray(raster)
        without = dorvask.GetRasterAsNumpyArray(raster, False)
        self.assertEqual(with_channels.shape, (30, 20, 10, 3))
        self.assertEqual(with_channels.dtype, numpy.uint16)
        self.assertEqual(without.shape, (30, 20, 10))

    def test_float_arrays_become_float_rasters(self):
        rf = dorvask.GetRasterFromNumpyArray(numpy.zeros((30, 20, 10), numpy.float32))
        self.assertEqual(rf.GetDataType(), dorvask.Raster.RF)
        self.assertEqual(tuple(rf.GetSize()), (10, 20, 30))
        rgf = dorvask.GetRasterFromNumpyArray(numpy.zeros((30, 20, 10, 2), numpy.float32))
        self.assertEqual(rgf.GetDataType(), dorvask.Raster.RGF)

    def test_every_element_type_round_trips(self):
        cases = [
            (numpy.uint8, 1, dorvask.Raster.R8), (numpy.uint8, 4, dorvask.Raster.RGBA8),
            (numpy.uint16, 2, dorvask.Raster.RG16), (numpy.uint32, 1, dorvask.Raster.R32),
            (numpy.uint32, 3, dorvask.Raster.RGB32), (numpy.float32, 4, dorvask.Raster.RGBAF),
            (numpy.float16, 1, dorvask.Raster.RHF), (numpy.float16, 3, dorvask.Raster.RGBHF),
        ]
        rng = numpy.random.default_rng(7)
        for dtype, channels, expected in cases:
            with self.subTest(dtype=dtype, channels=channels):
                # 5 voxels per row: rows of odd byte length are padded inside the raster.
                array = (rng.random((3, 4, 5, channels)) * 200).astype(dtype)
                raster = dorvask.GetRasterFromNumpyArray(array)
                self.assertEqual(raster.GetDataType(), expected)
                self.assertTrue(raster.Valid())
                back = dorvask.GetRasterAsNumpyArray(raster)
                self.assertEqual(back.dtype, array.dtype)
                numpy.testing.assert_array_equal(back, array)

    def test_one_byte_masks_become_r8(self):
        mask = numpy.zeros((2, 3, 5), bool)
        mask[1, 2, 4] = True
        raster = dorvask.GetRasterFromNumpyArray(mask)
        self.assertEqual(raster.GetDataType(), dorvask.Raster.R8)
        self.assertEqual(numpy.asarray(raster)[1, 2, 4, 0], 1)

    def test_any_layout_is_read(self):
        base = numpy.arange(6 * 7 * 9, dtype=numpy.uint16).reshape(6, 7, 9)
        for array in (base.transpose(2, 1, 0), base[::2, ::-1, 1:8], numpy.asfortranarray(base)):
            with self.subTest(strides=array.strides):
                back = numpy.asarray(dorvask.GetRasterFromNumpyArray(array))[..., 0]
                numpy.testing.assert_array_equal(back, array)

    def test_arrays_that_fit_no_raster(self):
        with self.assertRaisesRegex(ValueError, "3 or 4 axes"):
            dorvask.GetRasterFromNumpyArray(numpy.zeros((4, 4), numpy.uint8))
        with self.assertRaisesRegex(TypeError, "float64"):
            dorvask.GetRasterFromNumpyArray(numpy.zeros((2, 2, 2), numpy.float64))
        with self.assertRaisesRegex(TypeError, "5 channel"):
            dorvask.GetRasterFromNumpyArray(numpy.zeros((2, 2, 2, 5), numpy.uint8))
        with self.assertRaisesRegex(TypeError, "NumPy array"):
            dorvask.GetRasterFromNumpyArray([[[1]]])
        self.assertIn("E: ", self.log.text())

    def test_arrays_never_share_memory_with_rasters(self):
        raster = dorvask.GetRasterFromNumpyArray(numpy.full((2, 2, 2), 9, numpy.uint8))
        array = numpy.asarray(raster)
        array[0, 0, 0, 0] = 1
        self.assertEqual(numpy.asarray(raster)[0, 0, 0, 0], 9)
        del raster
        self.assertEqual(array[1, 1, 1, 0], 9)

    def test_empty_raster(self):
        self.assertEqual(dorvask.GetRasterAsNumpyArray(dorvask.Raster()).shape, (0, 0, 0, 1))

    def test_the_interpreter_runs_already(self):
        self.assertIsNone(dorvask.InitThreads())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
