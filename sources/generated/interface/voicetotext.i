// sources/foundation/voxels/autoannotation/voicetotext: the CT organ segmentation
// request handed to the outside script runner. (The speech runner is Core's.)

%{
#include "foundation/voxels/autoannotation/voicetotext/CTScanOrganSegmenter.h"
%}

%include "foundation/voxels/autoannotation/voicetotext/CTScanOrganSegmenter.h"
