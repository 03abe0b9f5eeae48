#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/DataProvider.h"

#include <string>

// An ".oir" or ".vsi" file as a provider over an OlympusReader opened on it.
// Never fails: a file that cannot be read shows in what the reader reports
// (size (0, 0, 0), no channels).
VE_API DataProvider OpenOlympus(std::string path);
