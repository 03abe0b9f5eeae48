// sources/foundation/voxels/conversion: turning a provider's volume into a
// project's block octree, and keeping what its reader reported with the project.
// With -threads the Python interpreter's lock is released while a conversion runs,
// so Start may be called from a Python thread and progress polled from another.

%{
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/conversion/InputMetadata.h"
%}

%ignore ConversionDriver::operator=;
%include "foundation/voxels/conversion/ConversionDriver.h"
%include "foundation/voxels/conversion/InputMetadata.h"
