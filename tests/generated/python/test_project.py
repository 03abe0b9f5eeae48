"""Opening inputs, converting them into projects, reading the projects back and
their metadata."""
import os

import numpy
import tifffile

import dorvask
from bindingtest import BindingTest


def write_tiff_stack(folder, volume):
    """One 16-bit TIFF file per z-plane, numbered."""
    files = []
    for z, plane in enumerate(volume):
        path = os.path.join(folder, "cells_z%03d.tif" % z)
        tifffile.imwrite(path, plane)
        files.append(path)
    return files


class ProjectTest(BindingTest):
    def setUp(self):
        super().setUp()
        rng = numpy.random.default_rng(3)
        self.volume = rng.integers(0, 4000, size=(12, 30, 41), dtype=numpy.uint16)
        self.files = write_tiff_stack(self.folder, self.volume)

    def open_stack(self):
        description = dorvask.DirectoryDescription()
        description.InspectByReferenceFile(self.files[5])
        self.assertEqual(description.GetFileType(), dorvask.DirectoryDescription.TIFF)
        files = list(description.GetFileList())
        self.assertEqual(files, self.files)
        return dorvask.OpenTIFFs(files, False)

    def convert(self, provider, name):
        project = self.convert_into(provider, name)
        path = project.GetPathToVegFile()
        project.Close()
        return path

    def test_reader(self):
        provider = self.open_stack()
        self.assertTrue(provider.Valid())
        self.assertEqual(tuple(provider.GetSize()), (41, 30, 12))
        self.assertEqual(provider.GetDataType(), dorvask.UINT16)
        self.assertEqual(provider.GetChannelsCount(), dorvask.SingleChannel)
        block = numpy.asarray(provider.ReadBlock((0, 0, 4), (41, 30, 3), 0))
        numpy.testing.assert_array_equal(block[..., 0], self.volume[4:7])
        # A TIFF stack is read in whole planes: part of one is refused with the reason,
        # an error of the read and no assertion.
        self.assertFalse(provider.ReadBlock((1, 2, 4), (20, 10, 1), 0).Valid())
        self.assertIn("E: Reading arbitrary block from tiff not supported", self.log.text())
        self.assertNotIn("W: ", self.log.text())

    def test_convert_and_read_back(self):
        path = self.convert(self.open_stack(), "cells")
        project = dorvask.OpenProject(path)
        self.assertNotEqual(project.GetStatus(), dorvask.PS_CLOSED)
        self.assertEqual(tuple(project.GetUnpaddedImageDimensions()), (41, 30, 12))
        self.assertEqual(project.GetDataType(), dorvask.UINT16)
        self.assertEqual(project.GetPyramidHeight(), 0)
        root = project.GetBlockSynchronous(0, 0, dorvask.MemoryReservation(), False)
        self.assertTrue(root.Valid())
        voxels = numpy.asarray(root)[..., 0]
        numpy.testing.assert_array_equal(voxels[:12, :30, :41], self.volume)
        # Through the cache: requested once, then polled.
        block = project.GetBlock(0, 0, True)
        while not block.Valid():
            block = project.GetBlock(0, 0, False)
        numpy.testing.assert_array_equal(numpy.asarray(block), numpy.asarray(root))
        # With the mask block at an index entry of the mask editor (none: label 0).
        block = project.GetBlockWithMask(0, 0, 0, True)
        numpy.testing.assert_array_equal(numpy.asarray(block), numpy.asarray(root))
        mask = numpy.asarray(project.GetMaskBlockRaster(0, 0))
        self.assertEqual(mask.dtype, numpy.uint16)
        self.assertFalse(mask.any())
        # The estimated histogram: fractions of the voxels over the image, 16-bit values
        # binned by their high byte, stored for the volume menus.
        bins = numpy.array([tuple(b) for b in project.EstimateHistogram()])
        expected = numpy.bincount((self.volume >> 8).ravel(), minlength=256) / self.volume.size
        numpy.testing.assert_allclose(bins[:, 0], expected, rtol=1e-6)
        self.assertFalse(bins[:, 1:].any())
        self.assertTrue(project.GetDBAccessor().Exists("estimatedHistogram"))
        project.Close()

    def test_a_zarr_store_is_converted(self):
        import zarr

        store = os.path.join(self.folder, "cells.zarr")
        array = zarr.open(store, mode="w", shape=self.volume.shape, chunks=(5, 16, 16),
                          dtype=numpy.uint16)
        array[:] = self.volume
        array.attrs["made by"] = "the test"
        description = dorvask.DirectoryDescription()
        description.InspectByReferenceFile(os.path.join(store, ".zattrs"))
        self.assertEqual(description.GetFileType(), dorvask.DirectoryDescription.ZARR)
        for name in (store, os.path.join(store, ".zattrs")):
            provider = dorvask.OpenZarr(name)
            self.assertEqual(tuple(provider.GetSize()), (41, 30, 12))
        path = self.convert(provider, "from_zarr")
        project = dorvask.OpenProject(path)
        root = numpy.asarray(project.GetBlockSynchronous(0, 0, dorvask.MemoryReservation(), False))
        numpy.testing.assert_array_equal(root[:12, :30, :41, 0], self.volume)
        project.Close()

    def test_reads_beyond_the_volume_or_memory_are_logged_errors(self):
        provider = self.open_stack()
        # Planes past the stack's end: an error of the read, not an assertion.
        self.assertFalse(provider.ReadBlock((0, 0, 11), (41, 30, 2), 0).Valid())
        self.assertIn("refused: it does not lie inside the volume", self.log.text())
        # A box no memory could hold is refused before anything is allocated, so no
        # MemoryError reaches Python.
        huge = dorvask.OpenEmptyReader((1 << 20, 1 << 20, 1 << 20), 1, dorvask.UINT16)
        self.assertFalse(huge.ReadBlock((0, 0, 0), (1 << 20, 1 << 20, 1 << 20), 0).Valid())
        self.assertIn("more than the", self.log.text())

    def test_filters_over_the_reader(self):
        provider = self.open_stack()
        eight = dorvask.ConvertTo8Bit(provider)
        self.assertEqual(eight.GetDataType(), dorvask.UINT8)
        two = dorvask.Combine2(provider, dorvask.Invert(provider))
        self.assertEqual(two.GetChannelsCount(), dorvask.TwoChannels)
        floats = dorvask.ConvertToFloat(provider)
        self.assertEqual(floats.GetDataType(), dorvask.FLOAT)
        scaled = dorvask.ApplyTransform(floats, 2.0, 1.0)
        plane = numpy.asarray(floats.ReadBlock((0, 0, 0), (41, 30, 1), 0))[0, ..., 0]
        plane2 = numpy.asarray(scaled.ReadBlock((0, 0, 0), (41, 30, 1), 0))[0, ..., 0]
        numpy.testing.assert_allclose(plane2, plane * 2.0 + 1.0, rtol=1e-6)
        refused = dorvask.ConvertTo8Bit(dorvask.DataProvider())
        self.assertFalse(refused.Valid())
        self.assertIn("E: ", self.log.text())

    def test_metadata_set_and_get(self):
        path = self.convert(dorvask.OpenEmptyReader((8, 8, 8)), "meta")
        project = dorvask.OpenProject(path)
        db = project.GetDBAccessor()
        self.assertTrue(db.IsOpen())
        self.assertEqual(db.GetExperiment(), "default")
        self.assertTrue(db.SetNamedStringValue("mvdName", "cells"))
        self.assertEqual(db.GetStringValue("default::mvdName", ""), "cells")
        self.assertTrue(db.SetNamedIntValue("count", -7))
        self.assertTrue(db.SetNamedVec3Value("voxel", (0.5, 0.25, 2.0)))
        matrix = dorvask.mat4()
        matrix.Set(3, 0, 12.5)
        self.assertTrue(db.SetNamedMat4Value("transform", matrix))
        self.assertTrue(db.SetNamedStringListValue("names", ["a", "b", "c"]))
        raster = dorvask.GetRasterFromNumpyArray(numpy.arange(8, dtype=numpy.uint8).reshape(2, 2, 2))
        self.assertTrue(db.SetNamedRasterValue("thumb", raster))
        self.assertTrue(db.PutRaw("raw\x00key", b"\x00\xffbytes"))

        db.SetExperiment("second")
        self.assertEqual(db.GetNamedStringValue("mvdName", "none"), "none")
        db.SetExperiment("default")
        del db
        project.Close()

        # Stored with the project: read back after reopening.
        project = dorvask.OpenProject(path)
        db = project.GetDBAccessor()
        self.assertEqual(db.GetNamedStringValue("mvdName", ""), "cells")
        self.assertEqual(db.GetNamedIntValue("count", 0), -7)
        self.assertEqual(tuple(db.GetNamedVec3Value("voxel", (0, 0, 0))), (0.5, 0.25, 2.0))
        self.assertEqual(db.GetNamedMat4Value("transform", dorvask.mat4()).Get(3, 0), 12.5)
        self.assertEqual(list(db.GetNamedStringListValue("names", [])), ["a", "b", "c"])
        thumb = db.GetNamedRasterValue("thumb", dorvask.Raster())
        numpy.testing.assert_array_equal(numpy.asarray(thumb)[..., 0],
                                         numpy.arange(8).reshape(2, 2, 2))
        self.assertEqual(db.GetRawValue("raw\x00key"), b"\x00\xffbytes")
        values = dict(db.GetDirectoryStringValues("default::mvd"))
        self.assertEqual(values, {"default::mvdName": "cells"})
        # A value of another type reads as the default, with a warning.
        self.assertEqual(db.GetNamedRasterValue("mvdName", dorvask.Raster()).Valid(), False)
        self.assertTrue(db.Delete("count"))
        self.assertFalse(db.Exists("default::count"))
        del db
        project.Close()

    def test_failures_are_reported_not_raised(self):
        missing = dorvask.OpenProject(os.path.join(self.folder, "missing", "missing.veg"))
        self.assertEqual(missing.GetStatus(), dorvask.PS_CLOSED)
        self.assertIn("E: ", self.log.text())
        empty = dorvask.OpenTIFF(os.path.join(self.folder, "missing.tif"))
        self.assertTrue(empty.Valid())
        self.assertEqual(tuple(empty.GetSize()), (0, 0, 0))

    def test_wrong_types_raise(self):
        with self.assertRaises(TypeError):
            dorvask.OpenTIFFs("not a list of files", 5)
        with self.assertRaises(TypeError):
            dorvask.OpenEmptyReader((1, 2))
        with self.assertRaises(TypeError):
            dorvask.ConversionDriver().SetOutput(dorvask.DataProvider())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
