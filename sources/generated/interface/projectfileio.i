// sources/projectfileio: the project handle, creating and opening projects, and
// the metadata store.

%{
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBIterator.h"
#include "projectfileio/Project.h"
#include "projectfileio/ProjectIO.h"
#include "projectfileio/ProjectStatus.h"
// The skeleton files' entry points, which projectskeletons.i adds to the handle: the
// members it adds are emitted where the handle is wrapped, here.
#include "projectfileio/skeletons/ProjectSkeletonFiles.h"
// The mesh files' entry points, which projectmeshes.i adds to the handle.
#include "projectfileio/meshes/ProjectMeshFiles.h"
%}

%template(IVec4Vector) std::vector<glm::ivec4>;
%template(Vec4Vector) std::vector<glm::vec4>;

%include "projectfileio/ProjectStatus.h"

// How positions are written down in files: origin at the centre or corner, in voxels or
// physical units.
%include "projectfileio/CoordinateFrame.h"

// The metadata store. Typed values are offered for the framework's serialised
// types, one name per type (GetStringValue, SetNamedIntValue, ...); raw values
// are bytes in Python (GetRawValue; PutRaw takes bytes or str).
%ignore ProjectIO::DBAccessor::DBAccessor(std::shared_ptr<State>);
// Opening reports failure through IsOpen; the reason is not handed out.
%typemap(in, numinputs=0) std::string* error (std::string temp) "$1 = &temp;"
%ignore ProjectIO::DBAccessor::Open(const std::filesystem::path&, bool);
%ignore ProjectIO::DBAccessor::GetExperiment();
%ignore ProjectIO::DBAccessor::FormKey;
%ignore ProjectIO::DBAccessor::GetRaw;
%ignore ProjectIO::DBAccessor::ForEach;
%ignore ProjectIO::DBAccessor::Encode;
%ignore ProjectIO::DBAccessor::Decode;
%ignore ProjectIO::DBAccessor::GetDirectoryValues(const std::string&, std::vector<std::pair<std::string, T> >&) const;
// Prefix walks are offered as GetDirectoryStringValues; the move-only iterator is not.
%ignore ProjectIO::DBAccessor::Seek;
%include "projectfileio/DBAccessor.h"

%extend ProjectIO::DBAccessor
{
    // The current experiment, the first part of every formed key, for every copy.
    void SetExperiment(const std::string& experiment)
    {
        $self->GetExperiment() = experiment;
    }
    // The bytes under a complete key; empty when absent (see Exists).
    std::string GetRawValue(const std::string& fullKey) const
    {
        std::string value;
        $self->GetRaw(fullKey, value);
        return value;
    }
}

%define VE_DB_VALUE(NAME, TYPE)
%template(Get ## NAME ## Value) ProjectIO::DBAccessor::GetValue<TYPE>;
%template(Set ## NAME ## Value) ProjectIO::DBAccessor::SetValue<TYPE>;
%template(GetNamed ## NAME ## Value) ProjectIO::DBAccessor::GetNamedValue<TYPE>;
%template(SetNamed ## NAME ## Value) ProjectIO::DBAccessor::SetNamedValue<TYPE>;
%enddef
VE_DB_VALUE(String, std::string)
VE_DB_VALUE(Int, int32_t)
VE_DB_VALUE(UInt, uint32_t)
VE_DB_VALUE(Int64, int64_t)
VE_DB_VALUE(Float, float)
VE_DB_VALUE(Double, double)
VE_DB_VALUE(Bool, bool)
VE_DB_VALUE(Vec3, glm::vec3)
VE_DB_VALUE(Vec4, glm::vec4)
VE_DB_VALUE(IVec3, glm::ivec3)
VE_DB_VALUE(Mat4, glm::mat4)
VE_DB_VALUE(StringList, std::vector<std::string>)
VE_DB_VALUE(IntList, std::vector<int32_t>)
VE_DB_VALUE(FloatList, std::vector<float>)
VE_DB_VALUE(Raster, Raster)
%template(GetDirectoryStringValues) ProjectIO::DBAccessor::GetDirectoryValues<std::string>;

// The project handle. Block reads through the cache poll without a callback of
// the host: a queued read is always still wanted.
%ignore ProjectIO::Project::Project(std::shared_ptr<ProjectImpl>);
%ignore ProjectIO::Project::GetBlock(int, int, bool, std::function< bool () >);
%ignore ProjectIO::Project::GetBlockWithMask(int, int, uint64_t, bool, std::function< bool () >);
// A conversion's own hand-over of blocks whose planes are still being read: hosts add
// whole blocks (AddBlock).
%ignore ProjectIO::Project::TakesUnfilledBlocks;
%ignore ProjectIO::Project::AddUnfilledBlock;
%include "projectfileio/Project.h"

%extend ProjectIO::Project
{
    // The block when it is held in memory; otherwise an invalid raster, and with
    // `request` a read is queued (once) on the project's workers.
    Raster GetBlock(int frame, int block, bool request)
    {
        return $self->GetBlock(frame, block, request, [] { return true; });
    }
    // GetBlock together with the mask block at the mask editor's index entry.
    Raster GetBlockWithMask(int frame, int block, uint64_t maskEntry, bool request)
    {
        return $self->GetBlockWithMask(frame, block, maskEntry, request, [] { return true; });
    }
}

%include "projectfileio/ProjectIO.h"
