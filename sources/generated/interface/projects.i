// sources/projects: how a project is placed in the room.

%{
#include "projects/transformation/ITransformation.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
%}

// The box comes back through two vectors the caller passes; the drawing of the box
// needs the engine's geometry renderer, which hosts do not hold.
%ignore ITransformation::DrawBoundingBox;
%ignore UserCoordinateFrameTransformation::DrawBoundingBox;
%ignore UserCoordinateFrameTransformation::k_roomCentre;
%ignore UserCoordinateFrameTransformation::k_pinnedOffset;

%include "projects/transformation/ITransformation.h"
%include "projects/transformation/UserCoordinateFrameTransformation.h"

// The open projects. Core hands out the bound project as a BaseProject; hosts take its
// volume project with ToVoxelProject. The annotation managers, the GPU renderers and the
// multivariate views are handed out as opaque handles or not at all: their classes are
// not bound yet.
%{
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
%}

// C# has no DISOWN typemap: a project handed to Core stops owning its C++ object (core.i).
#if defined(SWIGCSHARP)
%typemap(cscode) BaseProject %{
  internal static global::System.Runtime.InteropServices.HandleRef swigDisown(BaseProject project) {
    if (project != null)
      project.swigCMemOwn = false;
    return getCPtr(project);
  }
%}
#endif

%ignore BaseProject::ToVoxelProject(BaseProject*);
%ignore BaseProject::ToSparseVoxelProject(BaseProject*);
%ignore VoxelProject::GetDVR;
%ignore VoxelProject::GetDataSliceRenderer;
%ignore VoxelProject::GetCrosshair;
%ignore VoxelProject::GetLiveProjectBuilder;
%ignore VoxelProject::GetMultivariateDataMap;
%ignore VoxelProject::GetCurrentMultivariateDataSource;

%include "projects/BaseProject.h"
%include "projects/voxelproject/VoxelProject.h"
