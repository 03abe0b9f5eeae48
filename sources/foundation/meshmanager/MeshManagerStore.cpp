#include "foundation/meshmanager/MeshManager.h"

#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "logging/Print.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"

#include <algorithm>

namespace
{
std::string FullPrefix(const ProjectIO::DBAccessor& db, const char* prefix)
{
    return db.GetExperiment() + "::" + prefix;
}
} // namespace

void MeshManager::LoadMeshListFromDB(const std::shared_ptr<MeshSet>& meshSet)
{
    // The stored placement is read first, so that nothing saves over it.
    meshSet->SetTransform(
        m_db.GetNamedValue<glm::mat4>(MeshStoreKeys::SetTransform, glm::mat4(1.0f)));
    const auto boxes =
        m_db.GetDirectoryValues<MeshBounds>(FullPrefix(m_db, MeshStoreKeys::BoundingBox));
    if (!boxes.empty())
    {
        meshSet->AnnounceStoredMeshes(boxes);
        return;
    }
    // Stores written before boxes were kept: the names of the mesh records.
    for (ProjectIO::DBIterator it = m_db.Seek(FullPrefix(m_db, MeshStoreKeys::Record)); it.Valid();
         it.Next())
        if (!it.IsValueEmpty())
            meshSet->AddPendingMeshName(MeshStoreKeys::NameOfKey(it.GetKey()));
}

void MeshManager::AdjustMeshOnlyTransform(const glm::mat4& placement)
{
    if (!m_db.GetNamedValue<bool>(MeshStoreKeys::NeedsMeshOnlyAdjustment, true))
        return;
    const glm::mat4 m = m_db.GetNamedValue<glm::mat4>(MeshStoreKeys::SetTransform, glm::mat4(1.0f));
    bool placed = m != glm::mat4(1.0f);
    if (!placed)
        for (const auto& [key, transform] :
             m_db.GetDirectoryValues<glm::mat4>(FullPrefix(m_db, MeshStoreKeys::Transform)))
            placed = placed || transform != glm::mat4(1.0f);
    if (placed)
    {
        UserCoordinateFrameTransformation frame;
        frame.SetBoundingBox(glm::vec3(0.0f), glm::vec3(0.0f));
        frame.ResetPlacement();
        m_db.SetNamedValue(std::string(MeshStoreKeys::SetTransform),
                           glm::inverse(placement) * frame.GetUnscaledTransform() * m);
    }
    m_db.SetNamedValue(std::string(MeshStoreKeys::NeedsMeshOnlyAdjustment), false);
}

void MeshManager::LoadMeshesFromDB(const std::shared_ptr<MeshSet>& meshSet)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [key, colour] :
             m_db.GetDirectoryValues<glm::vec3>(FullPrefix(m_db, MeshStoreKeys::Color)))
            m_meshColors[MeshStoreKeys::NameOfKey(key)] = colour;
    }
    meshSet->SetTransform(
        m_db.GetNamedValue<glm::mat4>(MeshStoreKeys::SetTransform, glm::mat4(1.0f)));
    for (const auto& [key, meta] :
         m_db.GetDirectoryValues<MeshMeta>(FullPrefix(m_db, MeshStoreKeys::Meta)))
        m_meshMeta[MeshStoreKeys::NameOfKey(key)] = meta;
    // Asked once here, on the GL thread, for the pool's tasks.
    const bool inPlace = SurfaceMesh::CanUploadInPlace();
    for (const std::string& listed : meshSet->GetPendingMeshNames())
    {
        const std::string name = MeshStoreKeys::NameOfKey(listed);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_meshColors.try_emplace(name, glm::vec3(220.0f));
        }
        m_taskManager->AddTask(TaskManager::Task(
            [this, meshSet, name, inPlace](TaskManager::Task::Completion& completion)
            { LoadStoredMesh(meshSet, name, inPlace, completion); }));
    }
}

void MeshManager::LoadStoredMesh(const std::shared_ptr<MeshSet>& meshSet, const std::string& name,
                                 bool inPlace, TaskManager::Task::Completion& completion)
{
    if (m_isShuttingDown)
        return;
    std::string key, bytes;
    if (!m_db.FormKey(MeshStoreKeys::Of(MeshStoreKeys::Record, name), key) ||
        !m_db.GetRaw(key, bytes))
        return;
    const auto record =
        MeshRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!record)
    {
        Print(LogLevel::Warning, "The stored mesh %s is left out: %s", name.c_str(),
              record.Reason().c_str());
        return;
    }
    if (m_isShuttingDown)
        return;
    auto built = SurfaceMesh::FromRecord(record.Value(), name, &m_isShuttingDown, inPlace);
    if (!built)
    {
        if (!m_isShuttingDown)
            Print(LogLevel::Warning, "The stored mesh %s is left out: %s", name.c_str(),
                  built.Reason().c_str());
        return;
    }
    std::shared_ptr<SurfaceMesh> mesh = built.Value();
    std::vector<std::shared_ptr<MeshTag>> tags = mesh->GetTags();
    const auto tagNames = m_db.GetNamedValue<std::vector<std::string>>(
        MeshStoreKeys::Of(MeshStoreKeys::SpecificTags, name), {});
    for (const std::string& tagName : tagNames)
    {
        if (m_isShuttingDown)
            return;
        // A tag the project does not list is skipped: the tag map holds only real tags.
        if (const auto found = m_tags.find(tagName); found != m_tags.end() && found->second)
            tags.push_back(found->second);
    }
    mesh->SetTags(tags);
    if (m_meshMeta.find(name) == m_meshMeta.end())
    {
        if (m_isShuttingDown)
            return;
        m_db.SetNamedValue(
            MeshStoreKeys::Of(MeshStoreKeys::Meta, name),
            MeshMeta{record.Value().GetVertexCount(), record.Value().GetTriangleCount()});
        if (m_isShuttingDown)
            return;
        const std::string boxKey = MeshStoreKeys::Of(MeshStoreKeys::BoundingBox, name);
        m_db.Delete(boxKey);
        m_db.SetNamedValue(boxKey, mesh->GetBoundingBox());
    }
    // Where the GL draws from the engine's memory in place, the block it draws from is
    // made here (the record decompressed straight into it), so that the GL thread neither
    // copies nor waits for storage to be zeroed.
    if (inPlace && !mesh->HasPreparedUpload())
        mesh->PrepareInPlaceUpload(true);
    MeshMaterialRecord material;
    if (mesh->HasTexture())
    {
        if (m_isShuttingDown)
            return;
        Print(LogLevel::Info, "loading texture image for %s", name.c_str());
        std::string materialKey, materialBytes;
        if (m_db.FormKey(MeshStoreKeys::Of(MeshStoreKeys::Materials, name), materialKey) &&
            m_db.GetRaw(materialKey, materialBytes))
            if (auto decoded = MeshMaterialRecord::Decode(
                    reinterpret_cast<const uint8_t*>(materialBytes.data()), materialBytes.size()))
                material = decoded.Value();
    }
    // The upload waits in the manager's own queue, which Update works through within a
    // share of the frame.
    completion = [this, meshSet, mesh, name, material]
    {
        m_uploads.push_back(
            [this, meshSet, mesh, name, material]
            {
                if (mesh->HasTexture())
                    mesh->LoadMaterialTextures(material);
                mesh->SetTransform(m_db.GetNamedValue<glm::mat4>(
                    MeshStoreKeys::Of(MeshStoreKeys::Transform, mesh->GetName()), glm::mat4(1.0f)));
                if (mesh->HasPreparedUpload())
                {
                    mesh->UploadPrepared();
                    ShowLoadedMesh(meshSet, mesh, name);
                    return;
                }
                // Where the buffers can be mapped, a worker copies the mesh into them: on
                // a software driver the copy of a plain upload held this thread for most
                // of the load. The copy goes before queued work, the trees included.
                if (mesh->BeginMappedUpload())
                {
                    ++m_mappedFills;
                    m_taskManager->AddPriorityTask(
                        TaskManager::Task([mesh] { mesh->FillMappedUpload(); },
                                          [this, meshSet, mesh, name]
                                          {
                                              --m_mappedFills;
                                              mesh->FinishMappedUpload(true);
                                              ShowLoadedMesh(meshSet, mesh, name);
                                          }));
                    return;
                }
                mesh->PushToVideoMemory(true);
                ShowLoadedMesh(meshSet, mesh, name);
            });
    };
}

void MeshManager::ShowLoadedMesh(const std::shared_ptr<MeshSet>& meshSet,
                                 const std::shared_ptr<SurfaceMesh>& mesh, const std::string& name)
{
    meshSet->AddMesh(mesh);
    meshSet->MarkMeshLoaded(name, false);
    // The collider's tree, many times the decompression's work, is made once the mesh
    // shows; a pick before then waits for it.
    m_colliderTrees.push_back(mesh->ColliderTreeWork());
}

void MeshManager::SaveNewMeshes(const std::shared_ptr<MeshSet>& meshSet)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_pendingTaskCount;
        ++m_outstandingSaves;
    }
    const uint64_t newCount = meshSet->GetNewMeshCount();
    std::vector<std::shared_ptr<SurfaceMesh>> meshes = meshSet->GetMeshList();
    m_taskManager->AddTask(TaskManager::Task(
        [this, meshSet, meshes, newCount](TaskManager::Task::Completion&)
        {
            const size_t count = size_t(std::min<uint64_t>(newCount, meshes.size()));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pendingTaskCount += int32_t(count);
                m_outstandingSaves += int32_t(count);
            }
            for (size_t i = meshes.size() - count; i < meshes.size(); ++i)
            {
                const std::shared_ptr<SurfaceMesh>& mesh = meshes[i];
                if (!mesh->IsUnsaved() || !mesh->HasCpuCopy())
                {
                    FinishSaveUnit(*meshSet);
                    continue;
                }
                mesh->SetUnsaved(false);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_meshColors[mesh->GetName()] =
                        m_newMeshColors.try_emplace(mesh->GetName(), glm::vec3(0.0f)).first->second;
                }
                m_taskManager->AddTask(
                    TaskManager::Task([this, meshSet, mesh](TaskManager::Task::Completion&)
                                      { SaveOneMesh(meshSet, mesh); }));
            }
            FinishSaveUnit(*meshSet);
        }));
}

void MeshManager::SaveOneMesh(const std::shared_ptr<MeshSet>& meshSet,
                              const std::shared_ptr<SurfaceMesh>& mesh)
{
    glm::vec3 colour(100.0f);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (const auto found = m_meshColors.find(mesh->GetName()); found != m_meshColors.end())
            colour = found->second;
    }
    if (Ve::Status saved = mesh->SaveWithColor(m_db, colour, glm::mat4(1.0f)); !saved)
        Print(LogLevel::Warning, "The mesh %s was not saved: %s", mesh->GetName().c_str(),
              saved.Reason().c_str());
    mesh->FreeCpuCopy();
    FinishSaveUnit(*meshSet);
}

void MeshManager::FinishSaveUnit(MeshSet& meshSet)
{
    // The saves count apart from other mesh work (an extraction may run meanwhile), so
    // that the unit that ends last, a save or the save-all task, closes the save.
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_pendingTaskCount;
    if (--m_outstandingSaves == 0)
    {
        meshSet.SetNewMeshCount(0);
        m_newMeshColors.clear();
        Print(LogLevel::Info, "New meshes have been saved.");
    }
}

void MeshManager::SaveEditedMesh(const std::shared_ptr<SurfaceMesh>& mesh)
{
    if (!mesh)
        return;
    mesh->RemovePaintedVertices();
    glm::vec3 colour;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        colour = m_meshColors.try_emplace(mesh->GetName(), glm::vec3(0.0f)).first->second;
    }
    if (Ve::Status saved = mesh->SaveWithColor(m_db, colour, glm::mat4(1.0f)); !saved)
        Print(LogLevel::Warning, "The mesh %s was not saved: %s", mesh->GetName().c_str(),
              saved.Reason().c_str());
}
