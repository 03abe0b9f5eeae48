"""Image-series registration as a script runs it: a brain volume (MRIcron's colin27
template, Debian's mricron-data) moved by a known rotation and shift is registered back
onto itself by the elastix program; the written files are read back with tifffile and
pydicom. Also the refusals and failures a script sees."""
import os
import tempfile
import time

import numpy
import nibabel
import pydicom
import scipy.ndimage
import tifffile
from skimage.registration import phase_cross_correlation

import dorvask
from bindingtest import BindingTest

BRAIN = "/usr/share/mricron/templates/ch2.nii.gz"


def write_slices(folder, volume):
    """The (z, y, x) volume as one TIFF file per slice; the file names in order."""
    os.makedirs(folder)
    names = []
    for z, plane in enumerate(volume):
        names.append(os.path.join(folder, "z%03d.tif" % z))
        tifffile.imwrite(names[-1], plane)
    return names


def residual_shift(fixed, moved):
    """The shift that phase correlation finds between two volumes, in voxels."""
    shift, _, _ = phase_cross_correlation(fixed.astype(numpy.float64), moved.astype(numpy.float64),
                                          upsample_factor=10)
    return numpy.linalg.norm(shift)


class RegistrationTest(BindingTest):
    def wait(self, registration, limit=600.0):
        """Polls until the job ends; the progress values seen, in order."""
        seen = [registration.GetProgress()]
        end = time.time() + limit
        while registration.GetProgress() < 1.0:
            self.assertLess(time.time(), end, "the job ends")
            value = registration.GetProgress()
            if value != seen[-1]:
                seen.append(value)
            time.sleep(0.01)
        seen.append(registration.GetProgress())
        return seen

    def test_a_moved_brain_is_registered_back_within_a_voxel(self):
        brain = numpy.asarray(nibabel.load(BRAIN).dataobj)
        # Every third voxel, as (z, y, x): small enough for a test, still a brain.
        fixed = numpy.ascontiguousarray(brain[::3, ::3, ::3].transpose(2, 1, 0))
        moved = scipy.ndimage.rotate(fixed.astype(numpy.float32), 5.0, axes=(1, 2), reshape=False,
                                     order=1)
        moved = scipy.ndimage.shift(moved, (1.0, -2.0, 3.0), order=1)
        moved = numpy.clip(moved, 0, 255).astype(numpy.uint8)
        self.assertGreater(residual_shift(fixed, moved), 3.0)

        registration = dorvask.ElastixRegistration()
        self.assertTrue(registration.AddImageSeries(write_slices(os.path.join(self.folder, "fixed"), fixed)))
        self.assertTrue(registration.AddImageSeries(write_slices(os.path.join(self.folder, "moved"), moved)))
        targets = [os.path.join(self.folder, "fixed.tif"), os.path.join(self.folder, "registered.dcm")]
        self.assertTrue(registration.WriteRegisteredFiles(targets))
        progress = self.wait(registration)
        self.assertFalse(registration.HasFailed(), registration.GetFailureReason())
        self.assertEqual(progress[0], 0.0)
        self.assertAlmostEqual(progress[1], 0.1, places=6)
        self.assertEqual(progress[-1], 1.0)
        self.assertEqual(progress, sorted(progress))

        written_fixed = tifffile.imread(targets[0])
        registered = pydicom.dcmread(targets[1]).pixel_array
        for image in (written_fixed, registered):
            self.assertEqual(image.dtype, numpy.uint16)
            self.assertEqual(image.shape, fixed.shape)
        # The fixed image stretched onto 0..65535, as its 8-bit samples say.
        expected = (fixed.astype(numpy.float64) - fixed.min()) * 65535.0 / (fixed.max() - fixed.min())
        self.assertLessEqual(numpy.abs(written_fixed - expected).max(), 1.0)
        # Whole and in every corner: the rotation is undone too, not only the shift.
        self.assertLess(residual_shift(written_fixed, registered), 1.0)
        z, y, x = (s // 2 for s in fixed.shape)
        for corner in ((slice(0, z + 8), slice(0, y + 8)), (slice(z - 8, None), slice(y - 8, None)),
                       (slice(0, z + 8), slice(y - 8, None)), (slice(z - 8, None), slice(0, y + 8))):
            self.assertLess(residual_shift(written_fixed[corner], registered[corner]), 1.0, corner)

    def make_pair(self):
        """Two small series of the test's folder, added to a new registration."""
        series = tempfile.mkdtemp(dir=self.folder, prefix="series-")
        volume = (numpy.indices((4, 12, 16)).sum(axis=0) * 3).astype(numpy.uint8)
        registration = dorvask.ElastixRegistration()
        registration.AddImageSeries(write_slices(os.path.join(series, "a"), volume))
        registration.AddImageSeries(write_slices(os.path.join(series, "b"), volume[:, ::-1]))
        return registration

    def test_a_missing_or_failing_registration_program_is_reported(self):
        fake = os.path.join(self.folder, "bin")
        os.makedirs(fake)
        with open(os.path.join(fake, "elastix"), "w") as f:
            f.write("#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -out ] && out=\"$2\"; shift; done\n"
                    "echo 'ERROR: no convergence' > \"$out/elastix.log\"; exit 1\n")
        os.chmod(os.path.join(fake, "elastix"), 0o700)
        saved = os.environ["PATH"]
        for path, reason in (("/nonexistent", "elastix is not installed"),
                             (fake, "ERROR: no convergence")):
            registration = self.make_pair()
            targets = [os.path.join(self.folder, "f.tif"), os.path.join(self.folder, "m.tif")]
            os.environ["PATH"] = path
            try:
                self.assertTrue(registration.WriteRegisteredFiles(targets))
                self.wait(registration, 60.0)
            finally:
                os.environ["PATH"] = saved
            self.assertTrue(registration.HasFailed())
            self.assertIn(reason, registration.GetFailureReason())
            self.assertFalse(os.path.exists(targets[1]))
            self.assertIn("Image registration failed: ", self.log.text())

    def test_series_and_targets_that_do_not_fit_are_refused(self):
        with self.assertRaisesRegex(RuntimeError, "the series has no file"):
            dorvask.ElastixRegistration().AddImageSeries([])
        with self.assertRaisesRegex(RuntimeError, "is not a file"):
            dorvask.ElastixRegistration().AddImageSeries([os.path.join(self.folder, "none.tif")])
        registration = self.make_pair()
        self.assertFalse(registration.WriteRegisteredFiles([os.path.join(self.folder, "f.tif")]))
        self.assertIn("Number of target paths given for registration must match number of images "
                      "for registration.", self.log.text())
        self.assertFalse(registration.WriteRegisteredFiles(
            [os.path.join(self.folder, "f.tif"), os.path.join(self.folder, "missing", "m.tif")]))
        self.assertEqual(registration.GetProgress(), 0.0)
        self.assertEqual([f for f in os.listdir(self.folder) if not f.startswith("series-")], [])

    def test_the_segmentation_request_reports_its_failure(self):
        segmenter = dorvask.CTScanOrganSegmenter()
        self.assertFalse(segmenter.CreateTotalSegmentatorMask(
            os.path.join(self.folder, "ct.veg"), dorvask.mat4(), (0.0, 1.0, 16.0, 0.0)))
        self.assertIn("Outside scripts are not run here", self.log.text())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
