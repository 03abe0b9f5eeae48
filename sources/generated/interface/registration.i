// sources/foundation/voxels/imageprocessing/registration: up to four image series
// registered onto the first one and written as 16-bit volumes. A series that cannot be
// read raises RuntimeError (C#: the engine's exception) with the reason.

%{
#include "foundation/voxels/imageprocessing/registration/ElastixRegistration.h"
%}

%include "foundation/voxels/imageprocessing/registration/ElastixRegistration.h"
