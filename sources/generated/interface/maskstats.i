// sources/foundation/voxels/maskstats: statistics of a project's mask labels and their CSV.

%{
#include "foundation/voxels/maskstats/MaskStatsCalculator.h"
%}

%include "foundation/voxels/maskstats/MaskStatsStatus.h"
// A record with a getter and a setter for every field.
%include "foundation/voxels/maskstats/MaskStat.h"

// Hosts copy calculators; moving is the engine's business.
%ignore MaskStatsCalculator::MaskStatsCalculator(MaskStatsCalculator&&);
%ignore MaskStatsCalculator::operator=;
%include "foundation/voxels/maskstats/MaskStatsCalculator.h"
