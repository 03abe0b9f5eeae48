#include "foundation/meshmanager/MeshManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/marchingcubes/MarchingCubesMesh.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "logging/Print.h"
#include "sharedconstants/LabelPalette.h"
#include "taskmanager/TaskManager.h"

MeshManager::MeshManager()
{
    // Every new manager starts the extraction settings from their defaults.
    ConfigManager::SetBoolVariable("mcConnectedComponents", false);
    ConfigManager::SetBoolVariable("mcSimpl", false);
    ConfigManager::SetFloatVariable("mcDepth", 0.0f);
    ConfigManager::SetFloatVariable("mcSmoothness", 0.0f);
    ConfigManager::SetBoolVariable("mcSegmentation", false);
    m_taskManager = std::make_unique<TaskManager>();
}

MeshManager::~MeshManager()
{
    m_isShuttingDown = true;
    // Queued steps are dropped; a running one sees the flag and ends.
    m_taskManager->Stop();
}

void MeshManager::Update()
{
    m_taskManager->RunMainThreadTasks();
}

void MeshManager::ChangePendingTaskCount(int delta)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingTaskCount += delta;
}

bool MeshManager::HasPendingTasks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingTaskCount != 0;
}

bool MeshManager::ReleaseBlockUnit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return --m_pendingTaskCount == 1;
}

std::unordered_map<std::string, glm::vec3> MeshManager::GetNewMeshColors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_newMeshColors;
}

void MeshManager::ResetMarchingCubesResults(bool perLabel)
{
    m_mcResults.Reset(perLabel ? 65535u : 1u);
}

std::shared_ptr<SurfaceMesh> MeshManager::CreateSurfaceMesh(const MarchingCubesMesh& mesh,
                                                            const std::string& name)
{
    auto surface = std::make_shared<SurfaceMesh>(name);
    surface->SetFromMarchingCubes(mesh, &m_isShuttingDown);
    return surface;
}

void MeshManager::AddNewMesh(const std::shared_ptr<MeshSet>& meshSet, const std::string& name,
                             const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& color)
{
    const MeshBounds bounds = mesh->GetBoundingBox();
    meshSet->AnnounceMesh(name, bounds.min, bounds.max);
    m_taskManager->AddTask(TaskManager::Task(
        [this, meshSet, name, mesh, color](TaskManager::Task::Completion& completion) {
            completion = [this, meshSet, name, mesh, color]
            { PushNewMesh(meshSet, name, mesh, color); };
        }));
}

void MeshManager::AddNewMesh(const std::shared_ptr<MeshSet>& meshSet, const std::string& name,
                             const std::shared_ptr<SurfaceMesh>& mesh, int label)
{
    AddNewMesh(meshSet, name, mesh, GetLabelColor(label));
}

void MeshManager::PushNewMesh(const std::shared_ptr<MeshSet>& meshSet, const std::string& name,
                              const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& color)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_newMeshColors[name] = color;
    }
    meshSet->AddMesh(mesh);
    meshSet->MarkMeshLoaded(name, true);
    ChangePendingTaskCount(-1);
    Print(LogLevel::Info, "A new mesh is pushed to video memory.");
    if (!HasPendingTasks())
        Print(LogLevel::Info, "All new meshes loaded.");
}
