// sources/foundation/voxels/autoannotation/autocounting: automatic counting. Hosts start a
// count with VoxelProject.TiledConvolution and poll the project's counter
// (GetAutoCounter().GetProgress()); the climbers' merge of end points is reachable on its
// own.

%{
#include "foundation/voxels/autoannotation/autocounting/AutoCounter.h"
#include "foundation/voxels/autoannotation/autocounting/PeakClimber.h"
%}

%shared_ptr(AutoCounter)
%ignore PeakClimber::SetInputs;
%ignore PeakClimber::ClimbOnGpu;
%ignore PeakClimber::ClimbOnCpuAsOnGpu;

%include "foundation/voxels/autoannotation/autocounting/AutoCounter.h"
%include "foundation/voxels/autoannotation/autocounting/PeakClimber.h"
