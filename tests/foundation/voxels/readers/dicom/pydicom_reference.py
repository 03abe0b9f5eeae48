#!/usr/bin/python3
"""Writes what pydicom decodes for each DICOM file given, as the reference of the
DICOM reader tests.

Usage: pydicom_reference.py OUTPUT_FOLDER FILE...

For the i-th file: OUTPUT_FOLDER/i.txt holds "ok frames rows columns samples
bits_stored signed intercept slope" (or "error MESSAGE"), and OUTPUT_FOLDER/i.bin
the samples as little-endian int64, frames x rows x columns x samples.
"""
import os
import sys
import warnings

import numpy as np
import pydicom
from pydicom.pixel_data_handlers.util import convert_color_space

# DCMTK's JPEG decoders turn YCbCr into RGB; pydicom hands YCbCr out as stored.
JPEG_PROCESS_SYNTAXES = {
    "1.2.840.10008.1.2.4.50",
    "1.2.840.10008.1.2.4.51",
    "1.2.840.10008.1.2.4.55",
    "1.2.840.10008.1.2.4.57",
    "1.2.840.10008.1.2.4.70",
}


def describe(path):
    ds = pydicom.dcmread(path)
    # Taken before decoding: some of pydicom's decoders rewrite them to describe what
    # they hand out.
    bits_stored = int(ds.get("BitsStored", 0))
    pixel_representation = int(ds.get("PixelRepresentation", 0))
    samples = ds.pixel_array
    syntax = str(ds.file_meta.TransferSyntaxUID)
    photometric = str(ds.get("PhotometricInterpretation", ""))
    if photometric in ("YBR_FULL", "YBR_FULL_422") and syntax in JPEG_PROCESS_SYNTAXES:
        samples = convert_color_space(samples, "YBR_FULL", "RGB")
    frames = int(ds.get("NumberOfFrames", 1) or 1)
    rows, columns = int(ds.Rows), int(ds.Columns)
    spp = int(ds.get("SamplesPerPixel", 1))
    samples = np.asarray(samples).reshape(frames, rows, columns, spp).astype("<i8")
    header = "ok %d %d %d %d %d %d %r %r" % (
        frames,
        rows,
        columns,
        spp,
        bits_stored,
        pixel_representation,
        float(ds.get("RescaleIntercept", 0.0)),
        float(ds.get("RescaleSlope", 1.0)),
    )
    return header, samples


def main():
    out = sys.argv[1]
    warnings.simplefilter("ignore")
    for index, path in enumerate(sys.argv[2:]):
        base = os.path.join(out, str(index))
        try:
            header, samples = describe(path)
            samples.tofile(base + ".bin")
        except Exception as error:  # the test reports what pydicom said
            header = "error " + str(error).replace("\n", " ")
        with open(base + ".txt", "w") as meta:
            meta.write(header + "\n")


if __name__ == "__main__":
    main()
