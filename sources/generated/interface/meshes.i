// sources/foundation/surfacemesh, meshset and meshmanager: a project's surface meshes,
// the set that draws them and the manager of their tags, colours, selection and records.

%{
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshCatalog.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/MeshBounds.h"
#include "foundation/surfacemesh/MeshTag.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
%}

%shared_ptr(MeshTag)
%shared_ptr(SurfaceMesh)
%shared_ptr(MeshSet)

%include "foundation/surfacemesh/MeshBounds.h"
%include "foundation/surfacemesh/MeshTag.h"

// Raw buffers, the GL side and the store's byte forms stay inside the engine.
%ignore SurfaceMesh::FromRecord;
%ignore SurfaceMesh::GetVertexWords;
%ignore SurfaceMesh::GetIndexData16;
%ignore SurfaceMesh::GetIndexData32;
%ignore SurfaceMesh::GetCollider;
%ignore SurfaceMesh::ColliderTreeWork;
%ignore SurfaceMesh::Draw;
%ignore SurfaceMesh::DispatchPaint;
%ignore SurfaceMesh::SetFromMarchingCubes;
%ignore SurfaceMesh::SaveMaterialsToDB;
%ignore SurfaceMesh::LoadMaterialTextures;
%ignore SurfaceMesh::GetMaterialTexture;
%ignore SurfaceMesh::SetInstanceMatrices;
%ignore SurfaceMesh::SetInstanceColors;
// Host lists take the 32-bit form; the 16-bit one would be unreachable beside it.
%ignore SurfaceMesh::SetIndices(const std::vector<uint16_t>&);
%include "foundation/surfacemesh/SurfaceMesh.h"

%template(SurfaceMeshList) std::vector<std::shared_ptr<SurfaceMesh> >;
%template(MeshTagList) std::vector<std::shared_ptr<MeshTag> >;
%template(MeshTagMap) std::map<std::string, std::shared_ptr<MeshTag> >;
%template(MeshBoundsMap) std::map<std::string, MeshBounds>;
// The opacity of each tag by its name.
// StringFloatMap: usagereporter.i names std::map<std::string, float>.
%template(FloatSurfaceMeshPair) std::pair<float, std::shared_ptr<SurfaceMesh> >;
// The item counts of an import or export job: files begun, files in all.
%template(IntPair) std::pair<int32_t, int32_t>;

// The set is made by its project with the project's services.
%ignore MeshSet::MeshSet;
%ignore MeshSet::Update;
%ignore MeshSet::Render;
%ignore MeshSet::DrawHighlighted;
%ignore MeshSet::AnnounceStoredMeshes;
%include "foundation/meshset/MeshCatalog.h"
%include "foundation/meshset/MeshSet.h"

%ignore MeshManager::SetExtractionHost;
%ignore MeshManager::SetSession;
%ignore MeshManager::CreateMeshes;
%ignore MeshManager::CreateSurfaceMesh;
%ignore MeshManager::GetSelectedMeshLabel;
%ignore MeshManager::SetSelectedMeshLabel;
%ignore MeshManager::GetMeshMeta;
%include "foundation/meshmanager/MeshManager.h"
