// sources/projectfileio/skeletons: a project's skeleton files through its store, offered
// to hosts as members of the project handle (project.ExportSkeletonHOC("default", path)).

%ignore ProjectIO::ExportSkeletonSWC;
%ignore ProjectIO::ExportSkeletonCSV;
%ignore ProjectIO::ExportSkeletonHOC;
%ignore ProjectIO::ExportAdjacencyListCSV;
%ignore ProjectIO::ImportSkeletonSWC;
%ignore ProjectIO::ImportSkeletonSWCFromVaa3D;
%ignore ProjectIO::ImportSkeletonHOC;
%ignore ProjectIO::ImportSWCGraph;
%include "projectfileio/skeletons/ProjectSkeletonFiles.h"

%extend ProjectIO::Project
{
    bool ExportSkeletonSWC(const std::string& experiment, const std::string& path)
    {
        return ProjectIO::ExportSkeletonSWC(*$self, experiment, path);
    }
    bool ExportSkeletonCSV(const std::string& experiment, const std::string& path)
    {
        return ProjectIO::ExportSkeletonCSV(*$self, experiment, path);
    }
    bool ExportSkeletonHOC(const std::string& experiment, const std::string& path)
    {
        return ProjectIO::ExportSkeletonHOC(*$self, experiment, path);
    }
    bool ExportAdjacencyListCSV(const std::string& experiment, const std::string& path)
    {
        return ProjectIO::ExportAdjacencyListCSV(*$self, experiment, path);
    }
    bool ImportSkeletonSWC(const std::string& experiment, const std::vector<std::string>& paths)
    {
        return ProjectIO::ImportSkeletonSWC(*$self, experiment, paths);
    }
    bool ImportSkeletonSWCFromVaa3D(const std::string& experiment, const std::string& path,
                                    const glm::vec3& extent)
    {
        return ProjectIO::ImportSkeletonSWCFromVaa3D(*$self, experiment, path, extent);
    }
    bool ImportSkeletonHOC(const std::string& experiment, const std::vector<std::string>& paths)
    {
        return ProjectIO::ImportSkeletonHOC(*$self, experiment, paths);
    }
    bool ImportSWCGraph(const SWCP::Graph& graph)
    {
        return ProjectIO::ImportSWCGraph(*$self, graph);
    }
}
