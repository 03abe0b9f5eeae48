#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "foundation/voxels/readers/dicom/OpenDICOMs.h"
#include "foundation/voxels/readers/olympus/OpenOlympus.h"
#include "foundation/voxels/readers/slidebook/IIIReader.h"

#include <string>
#include <vector>

// Opening an input by naming its format: each factory builds the format's reader,
// opens the file or files with it (lists in reading order, as DirectoryDescription
// gives them) and returns a provider holding it. OpenDICOMs, OpenOlympus and
// Open3i (SlideBook) come with their readers and are offered here too.
//
// The factories never fail: a missing, unreadable or empty input still gives a
// provider with a reader (Valid is true); the reader then reports what it could
// not open (typically size (0, 0, 0), no frames, no channels) and has logged why.
// An exception thrown by a reader reaches the caller. Nothing is shared between
// calls, so different inputs may be opened on different threads at once.

// One z-plane per file.
VE_API DataProvider OpenPNGs(std::vector<std::string> files);
VE_API DataProvider OpenJPEGs(std::vector<std::string> files);
VE_API DataProvider OpenBMPs(std::vector<std::string> files);

// With `stackPerFile` each file is one time frame holding a z-stack (its pages);
// without, each file is one z-plane of a single frame. The reader turns the flag on
// itself when the first file has more than one page or the list holds one file.
VE_API DataProvider OpenTIFFs(std::vector<std::string> files, bool stackPerFile);
// One file, multi-page or ImageJ hyperstack.
VE_API DataProvider OpenTIFF(std::string path);

// An Imaris (".ims") or other HDF5 file.
VE_API DataProvider OpenHDF5(std::string path);
VE_API DataProvider OpenCZI(std::string path);
// A Zarr v2 store (or multiscale group), named by its folder or its ".zattrs" file.
VE_API DataProvider OpenZarr(std::string path);
VE_API DataProvider OpenNd2(std::string path);
