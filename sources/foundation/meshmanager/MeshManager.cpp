#include "foundation/meshmanager/MeshManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/marchingcubes/MarchingCubesMesh.h"
#include "foundation/meshset/MeshSession.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "logging/Print.h"
#include "sharedconstants/LabelPalette.h"
#include "taskmanager/TaskManager.h"

#include <chrono>

namespace
{
constexpr std::chrono::milliseconds kUploadShareOfFrame(8);

// Colours are kept from 0 to 255 per channel, as they are stored: a light grey, 0.8 of full.
const glm::vec3 kUnknownMeshColor(204.0f);

// A setting the user's file lacks gets its first value; one it holds is left alone, so
// that opening a project (or a short-lived manager of an import) keeps the user's choice.
template <typename T> void RegisterSetting(const char* name, T value)
{
    if (ConfigManager::m_variables.Find<T>(name))
        return;
    if constexpr (std::is_same_v<T, bool>)
        ConfigManager::SetBoolVariable(name, value);
    else
        ConfigManager::SetFloatVariable(name, value);
}
} // namespace

MeshManager::MeshManager()
{
    RegisterSetting("mcConnectedComponents", false);
    RegisterSetting("mcSimpl", false);
    RegisterSetting("mcDepth", 0.0f);
    RegisterSetting("mcSmoothness", 0.0f);
    RegisterSetting("mcSegmentation", false);
    m_useHighestTagOpacity = ConfigManager::GetBoolVariable("useHighestMeshTagOpacity");
    m_taskManager = std::make_unique<TaskManager>();
}

MeshManager::~MeshManager()
{
    if (m_ioThread && m_ioThread->joinable())
        m_ioThread->join();
    m_isShuttingDown = true;
    // Queued steps and their completions are dropped; a running one sees the flag and ends.
    m_taskManager->Stop();
    m_taskManager.reset();
    // Meshes decompressed but not uploaded are dropped whole: none reached the set.
    m_uploads.clear();
    m_colliderTrees.clear();
}

void MeshManager::Update()
{
    m_taskManager->RunMainThreadTasks();
    // Loaded meshes go to the GPU one by one until the frame's share is spent (at least one
    // a frame), so that opening many meshes never holds a frame up for long.
    const auto start = std::chrono::steady_clock::now();
    while (!m_uploads.empty())
    {
        const std::function<void()> upload = std::move(m_uploads.front());
        m_uploads.pop_front();
        upload();
        if (std::chrono::steady_clock::now() - start > kUploadShareOfFrame)
            break;
    }
    if (m_uploads.empty() && m_mappedFills == 0)
    {
        for (std::function<void()>& tree : m_colliderTrees)
            m_taskManager->AddTask(TaskManager::Task(std::move(tree)));
        m_colliderTrees.clear();
    }
    AdoptSharedState();
    SetHoveredMesh(nullptr, 0);
    SetHoveredMesh(nullptr, 1);
}

void MeshManager::WaitForPool()
{
    m_taskManager->WaitForAll();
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

float MeshManager::GetIOProgress() const
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return m_io.progress;
}

std::string MeshManager::GetIOItemName() const
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return m_io.itemName;
}

std::pair<int32_t, int32_t> MeshManager::GetIOItemProgress() const
{
    std::lock_guard<std::mutex> lock(m_ioMutex);
    return {m_io.itemIndex, m_io.itemCount};
}

// ---- Store ----

void MeshManager::DeleteMeshRecords(const std::string& name)
{
    if (name.empty())
        return;
    for (const char* prefix :
         {MeshStoreKeys::Record, MeshStoreKeys::BoundingBox, MeshStoreKeys::Meta,
          MeshStoreKeys::Color, MeshStoreKeys::SpecificTags, MeshStoreKeys::Materials,
          MeshStoreKeys::Transform})
        m_db.Delete(MeshStoreKeys::Of(prefix, name));
}

void MeshManager::CopyMeshMaterials(const std::string& sourceName,
                                    const std::vector<std::string>& targets)
{
    if (m_isShuttingDown)
        return;
    std::string key, bytes;
    if (!m_db.FormKey(MeshStoreKeys::Of(MeshStoreKeys::Materials, sourceName), key) ||
        !m_db.GetRaw(key, bytes))
        return;
    const auto record =
        MeshMaterialRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The blob's 8-byte header alone holds no image.
    if (!record || record.Value().blob.size() <= 8)
        return;
    for (const std::string& target : targets)
    {
        const std::string targetKey = MeshStoreKeys::Of(MeshStoreKeys::Materials, target);
        m_db.Delete(targetKey);
        std::string full;
        if (m_db.FormKey(targetKey, full))
            m_db.PutRaw(full, bytes);
    }
}

void MeshManager::SaveMeshTransform(const glm::mat4& transform, const std::string& name)
{
    m_db.SetNamedValue(MeshStoreKeys::Of(MeshStoreKeys::Transform, name), transform);
}

void MeshManager::SaveMeshSetTransform(const glm::mat4& transform)
{
    m_db.SetNamedValue(std::string(MeshStoreKeys::SetTransform), transform);
}

// ---- Tags, opacity, colour, selection ----

void MeshManager::LoadTagsFromDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
    const auto names = m_db.GetNamedValue<std::vector<std::string>>(MeshStoreKeys::Tags, {});
    for (const std::string& name : names)
    {
        m_tagOpacities[name] =
            m_db.GetNamedValue<float>(MeshStoreKeys::Of(MeshStoreKeys::TagOpacity, name), 1.0f);
        auto tag = std::make_shared<MeshTag>();
        tag->name = name;
        m_tags[name] = tag;
    }
}

void MeshManager::SetTagOpacity(const std::string& tag, float opacity, bool save)
{
    m_tagOpacities[tag] = opacity;
    if (save)
        m_db.SetNamedValue(MeshStoreKeys::Of(MeshStoreKeys::TagOpacity, tag), opacity);
    if (m_session)
        m_session->UpdateSurfaceTagOpacities(m_tagOpacities);
}

void MeshManager::SetSurfaceGlobalOpacity(float opacity)
{
    m_surfaceGlobalOpacity = opacity;
    if (m_session)
        m_session->UpdateSurfaceGlobalOpacity(opacity);
}

bool MeshManager::OpacityRule() const
{
    if (m_session && (m_session->GetNarrationState() == 2 || m_session->GetNarrationState() == 3 ||
                      m_session->GetClientState() == 2))
        return m_session->GetSharedUseHighestTagOpacity();
    return ConfigManager::GetBoolVariable("useHighestMeshTagOpacity");
}

float MeshManager::GetMeshOpacity(std::shared_ptr<SurfaceMesh> mesh)
{
    float x = m_surfaceGlobalOpacity;
    if (!mesh)
        return std::min(x, 1.0f);
    const std::vector<std::string>& names = mesh->GetTagNames();
    if (!names.empty())
        m_useHighestTagOpacity = OpacityRule();
    for (const std::string& name : names)
    {
        const float opacity = m_tagOpacities.try_emplace(name, 1.0f).first->second;
        if (m_useHighestTagOpacity ? opacity > x : opacity < x)
            x = opacity;
    }
    return std::min(x, 1.0f);
}

glm::vec3 MeshManager::GetMeshColor(std::shared_ptr<SurfaceMesh> mesh)
{
    if (!mesh)
        return kUnknownMeshColor;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string& name = mesh->GetName();
    if (const auto found = m_meshColors.find(name); found != m_meshColors.end())
        return found->second;
    if (const auto found = m_newMeshColors.find(name); found != m_newMeshColors.end())
        return found->second;
    return m_meshColors.emplace(name, kUnknownMeshColor).first->second;
}

std::vector<std::string> MeshManager::GetMeshSpecificTags(std::shared_ptr<SurfaceMesh> mesh)
{
    if (!mesh)
        return {};
    return m_db.GetNamedValue<std::vector<std::string>>(
        MeshStoreKeys::Of(MeshStoreKeys::SpecificTags, mesh->GetName()), {});
}

void MeshManager::ClearNewMeshColors()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_newMeshColors.clear();
}

std::unordered_map<std::string, glm::vec3> MeshManager::GetMeshColors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_meshColors;
}

void MeshManager::SetHoveredMesh(std::shared_ptr<SurfaceMesh> mesh, int hand)
{
    if (hand < 0 || hand > 1)
        return;
    std::shared_ptr<SurfaceMesh>& hovered = m_hoveredMesh[hand];
    if (hovered && hovered != m_selectedMesh)
        hovered->SetHighlighted(false);
    if (mesh && !mesh->IsHighlighted())
        mesh->SetHighlighted(true);
    hovered = std::move(mesh);
}

std::shared_ptr<SurfaceMesh> MeshManager::GetHoveredMesh(int hand) const
{
    return hand == 0 || hand == 1 ? m_hoveredMesh[hand] : nullptr;
}

void MeshManager::SetSelectedMesh(std::shared_ptr<SurfaceMesh> mesh)
{
    Select(std::move(mesh), true);
}

void MeshManager::Select(std::shared_ptr<SurfaceMesh> mesh, bool share)
{
    if (m_selectedMesh)
        m_selectedMesh->SetHighlighted(false);
    if (mesh)
        mesh->SetHighlighted(true);
    m_selectedMesh = std::move(mesh);
    const std::string name = m_selectedMesh ? m_selectedMesh->GetName() : std::string();
    // The selection is sent once per change; one adopted from the session is what the
    // session already holds, so it is remembered but not sent back.
    if (share && m_session && (!m_selectionShared || name != m_sharedSelection))
        m_session->UpdateSelectedMesh(name);
    m_sharedSelection = name;
    m_selectionShared = true;
}

void MeshManager::AdoptSharedState()
{
    if (!m_session || !m_session->HasReceivedSharedState())
        return;
    const std::shared_ptr<MeshSet> meshSet = m_session->GetBoundMeshSet();
    if (!meshSet)
        return;
    bool changed = false;
    std::map<std::string, float> shared = m_session->GetSharedTagOpacities();
    if (shared != m_tagOpacities)
    {
        m_tagOpacities = std::move(shared);
        changed = true;
    }
    if (const float global = m_session->GetSharedSurfaceGlobalOpacity();
        global != m_surfaceGlobalOpacity)
    {
        m_surfaceGlobalOpacity = global;
        changed = true;
    }
    if (const bool highest = m_session->GetSharedUseHighestTagOpacity();
        highest != m_useHighestTagOpacity)
    {
        m_useHighestTagOpacity = highest;
        m_areMenusDirty = {true, true};
        changed = true;
    }
    if (changed)
        meshSet->UpdateMeshOpacities();
    const std::string selected = m_session->GetSharedSelectedMesh();
    if (selected.empty())
    {
        if (m_selectedMesh)
            Select(nullptr, false);
        return;
    }
    if (m_selectedMesh && m_selectedMesh->GetName() == selected)
        return;
    for (const auto& mesh : meshSet->GetMeshList())
        if (mesh->GetName() == selected)
        {
            Select(mesh, false);
            return;
        }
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
    meshSet->AnnounceMesh(name, bounds);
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
    mesh->PushToVideoMemory(false);
    meshSet->AddMesh(mesh);
    meshSet->MarkMeshLoaded(name, true);
    ChangePendingTaskCount(-1);
    Print(LogLevel::Info, "A new mesh is pushed to video memory.");
    if (!HasPendingTasks())
        Print(LogLevel::Info, "All new meshes loaded.");
}
