#!/usr/bin/env python3
"""Converts a folder of TIFF or DICOM files into a project, with a progress bar on
the terminal, then opens the project and reads blocks of it back as NumPy arrays.

    convert_with_python.py [folder or one file of the series] [output folder]

Without an input, a 16-bit TIFF stack of 512 x 512 x 300 voxels is written first
(into a fresh folder under the system's temporary folder). The project goes to the
output folder (by default the input's folder) as "<name>/<name>.veg", <name> being
the input folder's name, numbered when that project exists already.

Needs the engine's Python module: put the build's "python" folder on PYTHONPATH.
"""
import os
import sys
import tempfile
import threading
import time

import numpy

try:
    import dorvask
except ImportError as error:
    sys.exit("The engine's Python module was not found (%s): put the build's \"python\" "
             "folder on PYTHONPATH, e.g. PYTHONPATH=build/release/python" % error)


class ConsoleSink(dorvask.LogSink):
    """Warnings and errors (with their location lines) go to standard error; the
    information lines of every stored block do not. The engine hands over one whole
    line per call, often from its worker threads, several at once."""

    def __init__(self):
        super().__init__()
        self._lock = threading.Lock()
        self._showing = set()
        self.errors = 0

    def Write(self, text):
        thread = threading.get_ident()
        with self._lock:
            if text.startswith(("W: ", "E: ")):
                self._showing.add(thread)
                if text.startswith("E: "):
                    self.errors += 1
            elif text.startswith(("I: ", "GL: ", "P: ")):
                self._showing.discard(thread)
            # Location lines follow the message they belong to, on its thread.
            if thread in self._showing:
                sys.stderr.write(text)


def write_demo_stack(folder, size=(300, 512, 512)):
    """Concentric shells, one TIFF file per z-plane; returns the first file. The shells
    grow dimmer outwards, so that a maximum projection shows each one as a ring."""
    import tifffile

    depth, height, width = size
    y, x = numpy.ogrid[:height, :width]
    for z in range(depth):
        d2 = (x - width // 2) ** 2 + (y - height // 2) ** 2 + (z - depth // 2) ** 2
        shell = 3000 - 8 * numpy.sqrt(d2)
        plane = numpy.where((d2 >> 9) & 1, shell, 600 + 20 * (z & 31))
        plane[d2 > 250 * 250] = 0
        tifffile.imwrite(os.path.join(folder, "shells_z%03d.tif" % z), plane.astype(numpy.uint16))
    return os.path.join(folder, "shells_z000.tif")


def reference_file(path):
    """The file that names the series: the path itself, or the first file of a folder."""
    if os.path.isfile(path):
        return path
    names = sorted(n for n in os.listdir(path) if os.path.isfile(os.path.join(path, n)))
    preferred = [n for n in names if n.lower().endswith((".tif", ".tiff", ".dcm"))]
    if not names:
        sys.exit("No files in %s" % path)
    return os.path.join(path, (preferred or names)[0])


def open_series(reference):
    """A provider over the TIFF or DICOM series that `reference` belongs to."""
    description = dorvask.DirectoryDescription()
    description.InspectByReferenceFile(reference, not reference.lower().endswith((".tif", ".tiff")))
    kind = description.GetFileType()
    files = list(description.GetFileList())
    if kind == dorvask.DirectoryDescription.TIFF:
        print("TIFF series: %d file(s) like %s" % (len(files), description.GetTemplateString()))
        return dorvask.OpenTIFFs(files, False)
    if kind == dorvask.DirectoryDescription.DICOM:
        print("DICOM series: %d file(s)" % len(files))
        return dorvask.OpenDICOMs(files)
    sys.exit("%s is neither a TIFF nor a DICOM series" % reference)


def create_project(folder, name):
    """A new project folder/<name>; numbered when that name is taken."""
    candidate, number = name, 1
    while os.path.exists(os.path.join(folder, candidate)):
        number += 1
        candidate = "%s_%d" % (name, number)
    return dorvask.CreateProject(folder, candidate, False)


def progress_bar(driver, width=40):
    """Redraws one terminal line until the conversion has ended."""
    while True:
        percent = driver.GetPercentage()
        filled = int(width * percent / 100.0)
        line = "\r[%s%s] %5.1f%%  %6.1f s elapsed" % (
            "#" * filled, "-" * (width - filled), percent, driver.GetElapsedTime())
        if 0.0 < percent < 100.0:
            line += ", about %.1f s to go" % driver.GetRemainingTime()
        sys.stdout.write(line.ljust(width + 50))
        sys.stdout.flush()
        if percent >= 100.0:
            break
        time.sleep(0.1)
    sys.stdout.write("\n")


def describe(name, raster):
    array = numpy.asarray(raster)
    print("  %-10s %s %s, min %s, max %s, mean %.1f" % (
        name, array.dtype, "x".join(map(str, array.shape)), array.min(), array.max(),
        float(array.mean())))
    return array


def main():
    sink = ConsoleSink()
    dorvask.InstallLogSink(sink)

    if len(sys.argv) > 1:
        reference = reference_file(os.path.abspath(sys.argv[1]))
    else:
        folder = tempfile.mkdtemp(prefix="veltrin-example-")
        print("Writing a demo TIFF stack to %s" % folder)
        reference = write_demo_stack(folder)
    input_folder = os.path.dirname(reference)
    output = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else input_folder

    provider = open_series(reference)
    size = provider.GetSize()
    if size.x * size.y * size.z == 0:
        sys.exit("The series could not be read (see the messages above)")
    print("Volume: %d x %d x %d voxels, %d frame(s), %s, %d channel(s)" % (
        size.x, size.y, size.z, provider.GetFrameCount(),
        dorvask.GetDataTypeAsString(provider.GetDataType()), provider.GetChannelsCount()))

    project = create_project(output, os.path.basename(input_folder) or "volume")
    if project.GetStatus() == dorvask.PS_CLOSED:
        sys.exit("The project could not be created in %s" % output)
    path = project.GetPathToVegFile()
    print("Converting into %s" % path)
    driver = dorvask.ConversionDriver()
    driver.SetInput(provider)
    driver.SetOutput(project)
    driver.StartAsynchronous()
    progress_bar(driver)
    failed = driver.HasFailed()
    # What the reader reported about the voxels stays with the project.
    if not failed and not dorvask.StoreInputMetadata(provider, project):
        failed = True
    project.Close()
    del driver, project
    if failed:
        sys.exit("The conversion failed (see the messages above)")

    project = dorvask.OpenProject(path)
    block = project.GetBlockSize()
    height = project.GetPyramidHeight()
    print("Project %s: blocks of %d x %d x %d voxels, %d level(s) below the root, %s" % (
        project.GetProjectName(), block.x, block.y, block.z, height,
        dorvask.GetDataTypeAsString(project.GetDataType())))
    voxel = project.GetVoxelSize()
    calibration = project.GetDCMBiasAndScale()
    print("  voxel size %g x %g x %g %s; DICOM rescale intercept %g, slope %g" % (
        voxel.x, voxel.y, voxel.z, project.GetVoxelUnit() or "(no unit)", calibration.x,
        calibration.y))
    # The root block (path 0) is the whole volume at the coarsest level; the leaves
    # (full resolution) are the last level, numbered from (8^height - 1) / 7.
    root = project.GetBlockSynchronous(0, 0, dorvask.MemoryReservation(), False)
    describe("root", root)
    if height > 0:
        first_leaf = (8 ** height - 1) // 7
        leaf = project.GetBlockSynchronous(0, first_leaf, dorvask.MemoryReservation(), False)
        describe("leaf %d" % first_leaf, leaf)
    project.Close()
    dorvask.InstallLogSink(None)
    if sink.errors:
        sys.exit("%d error(s) were logged" % sink.errors)


if __name__ == "__main__":
    main()
