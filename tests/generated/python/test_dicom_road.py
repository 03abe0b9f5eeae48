"""DICOM as a Python host meets it: compressed files decode without any set-up, and a
converted series keeps what its reader reported about its voxels."""
import os
import unittest

import numpy

import dorvask
from bindingtest import BindingTest

PYDICOM_FILES = "/usr/lib/python3/dist-packages/pydicom/data/test_files"
CT_SERIES = os.path.join(PYDICOM_FILES, "dicomdirtests/98892001/CT5N")


def pydicom_pixels(path):
    import pydicom

    return pydicom.dcmread(path).pixel_array


@unittest.skipUnless(os.path.isdir(PYDICOM_FILES), "python3-pydicom's test files are missing")
class DicomRoadTest(BindingTest):
    def test_jpeg_files_decode_without_registering_decoders(self):
        # Lossless JPEG of the RGB image that SC_rgb_rle.dcm holds losslessly too (which
        # pydicom decodes on its own); nothing in this process has registered a JPEG
        # decoder.
        provider = dorvask.OpenDICOMs([os.path.join(PYDICOM_FILES, "SC_rgb_jpeg_gdcm.dcm")])
        self.assertEqual(tuple(provider.GetSize()), (100, 100, 1))
        self.assertEqual(provider.GetChannelsCount(), dorvask.ThreeChannels)
        plane = numpy.asarray(provider.ReadBlock((0, 0, 0), (100, 100, 1), 0))
        expected = pydicom_pixels(os.path.join(PYDICOM_FILES, "SC_rgb_rle.dcm"))
        numpy.testing.assert_array_equal(plane[0], expected)
        self.assertNotIn("E: ", self.log.text(), self.log.text())

    def test_converted_series_keeps_voxel_size_and_rescale(self):
        files = sorted(os.path.join(CT_SERIES, n) for n in os.listdir(CT_SERIES))
        provider = dorvask.OpenDICOMs(files)
        self.assertEqual(tuple(provider.GetSize()), (16, 16, len(files)))
        project = self.convert_into(provider, "ct")
        self.assertTrue(dorvask.StoreInputMetadata(provider, project))
        path = project.GetPathToVegFile()
        project.Close()
        del project

        project = dorvask.OpenProject(path)
        # Pixel Spacing 0.488281 mm, slices 2.5 mm apart; Rescale Intercept -1024,
        # slope 1, 16 bits stored, signed samples raised by 32768.
        numpy.testing.assert_allclose(tuple(project.GetVoxelSize()), (0.488281, 0.488281, 2.5),
                                      rtol=1e-5)
        self.assertEqual(project.GetVoxelUnit(), "mm")
        numpy.testing.assert_allclose(tuple(project.GetDCMBiasAndScale()),
                                      tuple(provider.GetDCMBiasAndScale()))
        numpy.testing.assert_allclose(tuple(project.GetDCMBiasAndScale()),
                                      (-1024.0, 1.0, 16.0, -32768.0))
        affine = project.GetNIfTIAffine()
        expected = provider.GetNIfTIAffine()
        for row in range(4):
            for column in range(4):
                self.assertAlmostEqual(affine.Get(row, column), expected.Get(row, column), 4)
        project.Close()

    def test_metadata_of_an_input_without_reader_is_refused(self):
        project = dorvask.CreateProject(self.folder, "none", False)
        self.assertFalse(dorvask.StoreInputMetadata(dorvask.DataProvider(), project))
        self.assertIn("E: ", self.log.text())
        project.Close()


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
