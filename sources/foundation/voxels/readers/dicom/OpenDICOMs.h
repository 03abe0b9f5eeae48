#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/DataProvider.h"

#include <string>
#include <vector>

// A DICOM series (or one multi-frame file) as a provider over a DICOMReader opened
// with the files. Never fails: files that cannot be read show in what the reader
// reports (size (0, 0, 0) when nothing can be read).
VE_API DataProvider OpenDICOMs(std::vector<std::string> files);
