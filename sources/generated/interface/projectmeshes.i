// sources/projectfileio/meshes: a project's mesh files through its store, offered to hosts
// as members of the project handle (project.ImportMeshFiles(paths, False)); its header
// is included by projectfileio.i, where the handle is wrapped.

%ignore ProjectIO::ImportMeshFiles;
%ignore ProjectIO::ExportMeshesOBJ;
%ignore ProjectIO::CancelMeshIO;
%ignore ProjectIO::GetMeshIOPercentage;
%ignore ProjectIO::GetMeshIOName;
%ignore ProjectIO::GetMeshIOItemizedProgress;
%ignore ProjectIO::GetMeshIOErrors;
%include "projectfileio/meshes/ProjectMeshFiles.h"

%extend ProjectIO::Project
{
    bool ImportMeshFiles(const std::vector<std::string>& paths, bool wait)
    {
        return ProjectIO::ImportMeshFiles(*$self, paths, wait);
    }
    bool ExportMeshesOBJ(const std::vector<std::string>& names,
                         const std::vector<std::string>& paths)
    {
        return ProjectIO::ExportMeshesOBJ(*$self, names, paths);
    }
    void CancelMeshIO() { ProjectIO::CancelMeshIO(*$self); }
    float GetMeshIOPercentage() { return ProjectIO::GetMeshIOPercentage(*$self); }
    std::string GetMeshIOName() { return ProjectIO::GetMeshIOName(*$self); }
    std::pair<int32_t, int32_t> GetMeshIOItemizedProgress()
    {
        return ProjectIO::GetMeshIOItemizedProgress(*$self);
    }
    std::vector<std::string> GetMeshIOErrors() { return ProjectIO::GetMeshIOErrors(*$self); }
}
