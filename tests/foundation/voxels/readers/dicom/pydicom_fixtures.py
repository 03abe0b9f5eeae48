#!/usr/bin/python3
"""Writes DICOM fixtures of the DICOM reader tests with pydicom.

Usage: pydicom_fixtures.py KIND OUTPUT_FOLDER

  signed-ct  ct0.dcm .. ct2.dcm: a signed 16-bit CT series of three 8 x 6 slices,
             Rescale Intercept -1024, whose slices hold -1000, -800 and -600 stored
             (plus the column number), 2.5 mm apart along z.
  multiframe multi.dcm: 24 frames of 256 x 256 12-bit unsigned samples, frame k
             holding (100 k + x + 3 y) mod 4096 at (x, y).
  j2k-12bit  plain.dcm (uncompressed) and j2k.dcm (JPEG 2000 lossless, written by
             Pillow as a 16-bit codestream) of one 12-bit unsigned 16 x 8 image.
"""
import io
import os
import sys

import numpy as np
from PIL import Image
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.encaps import encapsulate
from pydicom.uid import (
    CTImageStorage,
    ExplicitVRLittleEndian,
    JPEG2000Lossless,
    generate_uid,
)


def base_dataset(syntax, rows, columns, bits_stored, signed):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CTImageStorage
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = CTImageStorage
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "CT"
    ds.SeriesNumber = 3
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.PixelSpacing = [0.5, 0.5]
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = rows
    ds.Columns = columns
    ds.BitsAllocated = 16
    ds.BitsStored = bits_stored
    ds.HighBit = bits_stored - 1
    ds.PixelRepresentation = 1 if signed else 0
    return ds


def save(ds, path):
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(path, write_like_original=False)


def signed_ct(folder):
    for i, stored in enumerate((-1000, -800, -600)):
        ds = base_dataset(ExplicitVRLittleEndian, 6, 8, 16, True)
        ds.InstanceNumber = i + 1
        ds.ImagePositionPatient = [0, 0, 2.5 * i]
        ds.SliceThickness = 2.5
        ds.RescaleIntercept = -1024
        ds.RescaleSlope = 1
        ds.WindowCenter = 40
        ds.WindowWidth = 400
        plane = np.full((6, 8), stored, dtype="<i2") + np.arange(8, dtype="<i2")
        ds.PixelData = plane.tobytes()
        save(ds, os.path.join(folder, "ct%d.dcm" % i))


def multiframe(folder):
    frames = 24
    k, y, x = np.meshgrid(np.arange(frames), np.arange(256), np.arange(256), indexing="ij")
    volume = ((100 * k + x + 3 * y) % 4096).astype("<u2")
    ds = base_dataset(ExplicitVRLittleEndian, 256, 256, 12, False)
    ds.InstanceNumber = 1
    ds.NumberOfFrames = frames
    ds.PixelData = volume.tobytes()
    save(ds, os.path.join(folder, "multi.dcm"))


def j2k_12bit(folder):
    image = (np.arange(16 * 8, dtype=np.uint16).reshape(8, 16) * 31) % 4096
    image[0, 0] = 4095
    plain = base_dataset(ExplicitVRLittleEndian, 8, 16, 12, False)
    plain.InstanceNumber = 1
    plain.PixelData = image.astype("<u2").tobytes()
    save(plain, os.path.join(folder, "plain.dcm"))

    buffer = io.BytesIO()
    Image.fromarray(image).save(buffer, format="JPEG2000", irreversible=False, no_jp2=True)
    codestream = buffer.getvalue()
    j2k = base_dataset(JPEG2000Lossless, 8, 16, 12, False)
    j2k.InstanceNumber = 1
    j2k.PixelData = encapsulate([codestream])
    j2k["PixelData"].is_undefined_length = True
    j2k["PixelData"].VR = "OB"
    save(j2k, os.path.join(folder, "j2k.dcm"))


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    {"signed-ct": signed_ct, "multiframe": multiframe, "j2k-12bit": j2k_12bit}[kind](folder)


if __name__ == "__main__":
    main()
