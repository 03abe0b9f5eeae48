// sources/foundation/voxels/maskproofing: the CSV log of a mask proof-reading session,
// which the host's region-of-interest tool begins and ends (the volume renderer hands it
// out through GetMaskProofLogger).

%{
#include "foundation/voxels/maskproofing/MaskProofLogger.h"
%}

%shared_ptr(MaskProofLogger)
%include "foundation/voxels/maskproofing/MaskProofLogger.h"
