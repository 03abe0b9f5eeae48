// sources/foundation/swcmanager: a project's neuron skeleton (SWCManager), its query
// results and what the drawing asks of a project (SWCProjectContext, which projects
// implement, so that a host passes its project).

%{
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SWCProjectContext.h"
#include "foundation/swcmanager/SWCQueryResults.h"
#include "foundation/swcmanager/tracing/RotationBetweenVectors.h"
%}

// Helper nodes as lists of coordinates.
%template(DoubleVector) std::vector<double>;
%template(DoubleVectorVector) std::vector<std::vector<double> >;

%include "foundation/swcmanager/SWCProjectContext.h"
%include "foundation/swcmanager/SWCQueryResults.h"

// The editing and query operations replace a position argument by its skeleton-frame
// conversion; hosts pass copies (the forms below). The walks over std::map visit marks
// serve the engine's exports and tools, the helper types the tracing tools.
%ignore SWCManager::InsertPoint(glm::vec3&, float, int32_t);
%ignore SWCManager::UpdatePosition(int64_t, glm::vec3&);
%ignore SWCManager::GetNearestPoint(glm::vec3&, bool);
%ignore SWCManager::GetNearestPoint(glm::vec3&);
%ignore SWCManager::GetNearestNode(glm::vec3&);
%ignore SWCManager::CollectSubtree;
%ignore SWCManager::Dfs;
%ignore SWCManager::DfsComponentPainter;
%ignore SWCManager::HelperEdge;
%ignore SWCManager::TracePoint;
%ignore SWCManager::point_t;
%ignore SWCManager::pointVec;
// Hosts hand the helper nodes as a list they keep, and the search's indices as plain
// integers (the interface reads int64_t as another type than the engine's).
%ignore SWCManager::SetHelperNodes(pointVec&);
%ignore SWCManager::ComputeShortestPath(const std::vector<int64_t>&, bool);

// File lists travel as lists of strings (the forms below).
%ignore SWCManager::IngestSWCs(const std::vector<std::filesystem::path>&, const std::string&,
                               const ProjectIO::CoordinateFrame&);
%ignore SWCManager::IngestHOCs(const std::vector<std::filesystem::path>&, const std::string&,
                               const ProjectIO::CoordinateFrame&);

%include "foundation/swcmanager/SWCManager.h"
%include "foundation/swcmanager/tracing/RotationBetweenVectors.h"

%extend SWCManager
{
    int64_t InsertPoint(const glm::vec3& position, float radius, int32_t type)
    {
        glm::vec3 at = position;
        return $self->InsertPoint(at, radius, type);
    }
    bool UpdatePosition(int64_t id, const glm::vec3& position)
    {
        glm::vec3 at = position;
        return $self->UpdatePosition(id, at);
    }
    NearestPointResult GetNearestPoint(const glm::vec3& position, bool inSkeleton = true)
    {
        glm::vec3 at = position;
        return $self->GetNearestPoint(at, inSkeleton);
    }
    NearestPointResult GetNearestNode(const glm::vec3& position)
    {
        glm::vec3 at = position;
        return $self->GetNearestNode(at);
    }
    bool IngestSWCs(const std::vector<std::string>& paths, const std::string& projectName,
                    const ProjectIO::CoordinateFrame& frame)
    {
        return $self->IngestSWCs(std::vector<std::filesystem::path>(paths.begin(), paths.end()),
                                 projectName, frame);
    }
    bool IngestHOCs(const std::vector<std::string>& paths, const std::string& projectName,
                    const ProjectIO::CoordinateFrame& frame)
    {
        return $self->IngestHOCs(std::vector<std::filesystem::path>(paths.begin(), paths.end()),
                                 projectName, frame);
    }
    void SetHelperNodes(const std::vector<std::vector<double> >& nodes)
    {
        SWCManager::pointVec copy = nodes;
        $self->SetHelperNodes(copy);
    }
    bool ComputeShortestPath(const std::vector<int>& indices, bool onTheFly)
    {
        return $self->ComputeShortestPath(std::vector<int64_t>(indices.begin(), indices.end()),
                                          onTheFly);
    }
}
