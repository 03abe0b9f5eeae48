// sources/foundation/voxels/readers: opening inputs by format. Every factory
// returns a provider; the reader classes are reached through it.

%{
#include "foundation/voxels/readers/dicom/OpenDICOMs.h"
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "foundation/voxels/readers/olympus/OpenOlympus.h"
#include "foundation/voxels/readers/slidebook/IIIReader.h"
%}

%include "foundation/voxels/readers/dicom/OpenDICOMs.h"
%include "foundation/voxels/readers/olympus/OpenOlympus.h"
%include "foundation/voxels/readers/factories/ReaderFactories.h"

// Only the SlideBook factory: its reader is reached through the provider.
DataProvider Open3i(const std::string& path);
