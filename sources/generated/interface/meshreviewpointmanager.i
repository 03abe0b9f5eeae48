// sources/foundation/meshreviewpointmanager: the markers of a project's meshes under review.
// Hosts reach the live manager through the project (BaseProject::GetMeshReviewPointManager)
// and the stored document through the project's file (Project::ExportMeshReviewJSON, ...);
// the manager's document comes as JSON text.

%{
#include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"
#include <json/json.h>
%}

%template(MeshReviewPointVector) std::vector<MeshReviewPoint>;

%ignore MeshReviewPointManager::InjectServices;
%ignore MeshReviewPointManager::IngestJSON;
%ignore MeshReviewPointManager::DumpJSON;
%include "foundation/meshreviewpointmanager/MeshReviewPointManager.h"

