#!/usr/bin/env python3
"""Writes the first volume of a NIfTI image as a stack of 16-bit TIFF planes, one file per
z-plane, so that the engine converts it as any TIFF series; prints the first file.

    nifti_to_tiffs.py IMAGE.nii[.gz] OUTPUT_FOLDER

Rows run from anterior to posterior and columns from the patient's right to left, as a
radiologist looks at an axial slice from below. Intensities are shifted to start at 0
and kept as integers. Needs nibabel and tifffile (Debian's python3-nibabel and
python3-tifffile)."""
import os
import sys

import nibabel
import numpy
import tifffile


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: nifti_to_tiffs.py IMAGE.nii[.gz] OUTPUT_FOLDER")
    image = nibabel.as_closest_canonical(nibabel.load(sys.argv[1]))
    data = numpy.asanyarray(image.dataobj)
    if data.ndim == 4:
        data = data[..., 0]
    if data.ndim != 3:
        sys.exit("%s is not a volume" % sys.argv[1])
    data = numpy.clip(numpy.rint(data - min(float(data.min()), 0.0)), 0, 65535).astype(numpy.uint16)
    folder = sys.argv[2]
    # Canonical axes run to the left, anterior and superior: a plane's rows are flipped
    # to run from anterior to posterior, its columns from right to left.
    for z in range(data.shape[2]):
        plane = data[:, ::-1, z].T
        tifffile.imwrite(os.path.join(folder, "plane_z%03d.tif" % z), plane)
    print(os.path.join(folder, "plane_z000.tif"))


if __name__ == "__main__":
    main()
