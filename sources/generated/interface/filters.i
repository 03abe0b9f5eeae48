// sources/foundation/voxels/imageprocessing/filters: the filter factories. Each
// returns a new provider over the inputs' readers; the filter classes themselves
// are reached through those providers.

%{
#include "foundation/voxels/imageprocessing/filters/FilterFactories.h"
%}

%include "foundation/voxels/imageprocessing/filters/FilterFactories.h"
