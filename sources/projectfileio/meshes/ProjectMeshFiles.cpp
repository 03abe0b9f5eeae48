#include "projectfileio/meshes/ProjectMeshFiles.h"

#include "foundation/meshmanager/MeshManager.h"

#include <map>
#include <memory>
#include <mutex>

namespace
{
// The job of one project: its manager while the job has not been seen to end, and the
// errors of its last job.
struct MeshJob
{
    std::shared_ptr<MeshManager> manager;
    std::vector<std::string> errors;
};

std::mutex g_jobsMutex;
std::map<std::string, MeshJob> g_jobs;

std::string KeyOf(const ProjectIO::Project& project)
{
    return project.GetPathToVegFile().string();
}

std::shared_ptr<MeshManager> NewManager(const ProjectIO::Project& project)
{
    auto manager = std::make_shared<MeshManager>();
    manager->LoadTagsFromDB(project.GetDBAccessor());
    return manager;
}

// The manager of the project's job, made when it has none.
std::shared_ptr<MeshManager> JobManager(const ProjectIO::Project& project)
{
    std::lock_guard<std::mutex> lock(g_jobsMutex);
    MeshJob& job = g_jobs[KeyOf(project)];
    if (!job.manager)
        job.manager = NewManager(project);
    job.errors.clear();
    return job.manager;
}

std::shared_ptr<MeshManager> HeldManager(const ProjectIO::Project& project)
{
    std::lock_guard<std::mutex> lock(g_jobsMutex);
    const auto found = g_jobs.find(KeyOf(project));
    return found == g_jobs.end() ? nullptr : found->second.manager;
}

bool IsOpen(const ProjectIO::Project& project)
{
    return project.GetDBAccessor().IsOpen() && !KeyOf(project).empty();
}
} // namespace

bool ProjectIO::ImportMeshFiles(Project& project, const std::vector<std::string>& paths, bool wait)
{
    if (!IsOpen(project))
        return false;
    if (!wait)
    {
        JobManager(project)->StartImport(paths);
        return true;
    }
    const std::shared_ptr<MeshManager> manager = NewManager(project);
    const bool imported = manager->ImportMeshes(paths);
    std::lock_guard<std::mutex> lock(g_jobsMutex);
    g_jobs[KeyOf(project)].errors = manager->GetIOErrors();
    return imported;
}

bool ProjectIO::ExportMeshesOBJ(Project& project, const std::vector<std::string>& names,
                                const std::vector<std::string>& paths)
{
    if (!IsOpen(project))
        return false;
    JobManager(project)->StartExport(names, paths);
    return true;
}

void ProjectIO::CancelMeshIO(Project& project)
{
    if (const auto manager = HeldManager(project))
        manager->CancelIO();
}

float ProjectIO::GetMeshIOPercentage(Project& project)
{
    std::shared_ptr<MeshManager> finished;
    float percentage = 0.0f;
    {
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        const auto found = g_jobs.find(KeyOf(project));
        if (found == g_jobs.end() || !found->second.manager)
            return 0.0f;
        percentage = found->second.manager->GetIOProgress();
        if (percentage >= 100.0f)
        {
            found->second.errors = found->second.manager->GetIOErrors();
            finished = std::move(found->second.manager);
        }
    }
    // The job has ended: its thread is joined outside the lock.
    if (finished)
        finished->WaitForIO();
    return percentage;
}

std::string ProjectIO::GetMeshIOName(Project& project)
{
    const auto manager = HeldManager(project);
    return manager ? manager->GetIOItemName() : std::string();
}

std::pair<int32_t, int32_t> ProjectIO::GetMeshIOItemizedProgress(Project& project)
{
    const auto manager = HeldManager(project);
    return manager ? manager->GetIOItemProgress() : std::pair<int32_t, int32_t>(0, 0);
}

std::vector<std::string> ProjectIO::GetMeshIOErrors(Project& project)
{
    std::lock_guard<std::mutex> lock(g_jobsMutex);
    const auto found = g_jobs.find(KeyOf(project));
    if (found == g_jobs.end())
        return {};
    return found->second.manager ? found->second.manager->GetIOErrors() : found->second.errors;
}
