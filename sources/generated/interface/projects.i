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
// volume project with ToVoxelProject. Its managers come back as their bound classes (the
// counting points, measurements, labels, decorations, cut planes, slab, mesh review,
// point traces, onion tracking, skeleton, molecules, meshes, region and ray caster; the
// interface files included after this one declare several of them), except the drawing
// manager, whose class is not bound and which hosts hold as an opaque handle. Left out:
// the getters of the engine's own shared and weak handles of the volume renderer, the
// data slice renderer, the crosshair, the live builder and the multivariate views (hosts
// make a live builder of their own over a project, and import and read multivariate data
// through the project's members).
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

#if defined(SWIGCSHARP)
// A project's kind keeps its C++ name; it hides object.GetType() on purpose.
%csmethodmodifiers BaseProject::GetType "public new virtual";
%csmethodmodifiers VoxelProject::GetType "public override";
#endif
%ignore BaseProject::ToVoxelProject(BaseProject*);
%ignore BaseProject::GetPDBDrawFrame;
%ignore BaseProject::ToSparseVoxelProject(BaseProject*);
%ignore VoxelProject::GetDVR;
%ignore VoxelProject::GetDataSliceRenderer;
%ignore VoxelProject::GetCrosshair;
%ignore VoxelProject::GetLiveProjectBuilder;
%ignore VoxelProject::GetMultivariateDataMap;
%ignore VoxelProject::GetCurrentMultivariateDataSource;

%include "projects/BaseProject.h"
%include "projects/voxelproject/VoxelProject.h"

// A capture's quality switch as a host drives it around its own pictures: the project's
// "Performance" value and foveation kept, then put back.
%extend KeyFrameManager {
    void SaveStrideAndFoveation(VoxelProject* project) { $self->SaveStrideAndFoveation(project); }
    void RecoverStrideAndFoveation(VoxelProject* project)
    {
        $self->RecoverStrideAndFoveation(project);
    }
}
