// sources/foundation/voxels/conversion: turning a provider's volume into a
// project's block octree. With -threads the Python interpreter's lock is released
// while a conversion runs, so Start may be called from a Python thread and
// progress polled from another.

%{
#include "foundation/voxels/conversion/ConversionDriver.h"
%}

%ignore ConversionDriver::operator=;
%include "foundation/voxels/conversion/ConversionDriver.h"
