#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/marchingcubes/PartialMeshCollector.h"
#include "foundation/meshset/MeshCatalog.h"
#include "foundation/surfacemesh/MeshTag.h"
#include "projectfileio/Project.h"
#include "taskmanager/TaskManager.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class MeshExtractionHost;
class MeshSession;
class MeshSet;
class SurfaceMesh;
class TaskManager;
struct MarchingCubesMesh;
struct MeshBlockWork;
namespace Qe
{
class Shader;
class Texture;
} // namespace Qe

// The surface meshes of a project as far as they are not geometry: the tags and their
// opacities, the colours and sizes of the stored meshes, the hovered and selected meshes,
// the settings of the next extraction, the state of an import or export, and a worker pool
// of its own on which meshes are loaded, built and saved; its main-thread completions run
// in Update. Its records live in the project's store (keys in MeshStoreKeys.h).
//
// Opening a project: LoadTagsFromDB, LoadMeshListFromDB, (a mesh-only project)
// AdjustMeshOnlyTransform, LoadMeshesFromDB; the meshes reach the set over the following
// updates. New meshes (extraction, tools) are added unsaved and stored by SaveNewMeshes.
//
// Extraction: the caller (the project, on the GL thread) sets the region and the inputs of
// the "Mask" compute program, then CreateMeshes; the meshes arrive in the mesh set over the
// following updates, and HasPendingTasks turns false once the last one is there.
//
// Everything runs on the GL thread except the pool's task bodies and the import and export
// thread; m_mutex guards the pending count and the colour maps where those touch them.
class VE_API MeshManager : public MeshCatalog
{
public:
    // The state of a running import or export, read by the host while it runs.
    struct IOState
    {
        float progress = 0.0f;
        std::string itemName;
        int32_t itemCount = 0;
        int32_t itemIndex = 0;
        uint64_t totalWork = 0;
        uint64_t doneWork = 0;
        // What went wrong in the job, one line per file: its name and the reason.
        std::vector<std::string> errors;
    };

    MeshManager();
    ~MeshManager() override;
    MeshManager(const MeshManager&) = delete;
    MeshManager& operator=(const MeshManager&) = delete;

    // What an extraction needs of the project whose masks it meshes. Null: extraction
    // runs without mask preview, mask textures or mask colours.
    void SetExtractionHost(std::shared_ptr<MeshExtractionHost> host)
    {
        m_extractionHost = std::move(host);
    }
    // The shared session: opacities, the selection and transforms go out through it and
    // the shared ones are adopted from it. Null: nothing is shared.
    void SetSession(std::shared_ptr<MeshSession> session) { m_session = std::move(session); }
    // Once per frame on the GL thread: the pool's completions, the shared opacities and
    // selection, then the hovered meshes are cleared.
    void Update();

    // ---- Store ----
    const ProjectIO::DBAccessor& GetDB() const { return m_db; }
    // The seven records of the mesh (nothing for an empty name); the maps are left alone.
    void DeleteMeshRecords(const std::string& name);
    // The source's material record under every target's key, when it holds an image.
    void CopyMeshMaterials(const std::string& sourceName, const std::vector<std::string>& targets);
    void SaveMeshTransform(const glm::mat4& transform, const std::string& name) override;
    void SaveMeshSetTransform(const glm::mat4& transform) override;

    // ---- Tags, opacity, colour, selection ----
    void LoadTagsFromDB(ProjectIO::DBAccessor db);
    std::map<std::string, std::shared_ptr<MeshTag>> GetTags() const override { return m_tags; }
    std::map<std::string, float> GetTagOpacities() const { return m_tagOpacities; }
    void SetTagOpacity(const std::string& tag, float opacity, bool save);
    float GetSurfaceGlobalOpacity() const { return m_surfaceGlobalOpacity; }
    void SetSurfaceGlobalOpacity(float opacity);
    bool GetUseHighestTagOpacity() const { return m_useHighestTagOpacity; }
    // The global opacity combined with the mesh's tags' by the rule in force (highest or
    // lowest wins), at most 1.
    float GetMeshOpacity(std::shared_ptr<SurfaceMesh> mesh) override;
    // The stored colour, else the new mesh's, else a light grey (204 of 255), which is then
    // kept. Colours run from 0 to 255 per channel.
    glm::vec3 GetMeshColor(std::shared_ptr<SurfaceMesh> mesh) override;
    std::vector<std::string> GetMeshSpecificTags(std::shared_ptr<SurfaceMesh> mesh) override;
    void ClearNewMeshColors() override;
    void SetHoveredMesh(std::shared_ptr<SurfaceMesh> mesh, int hand);
    std::shared_ptr<SurfaceMesh> GetHoveredMesh(int hand) const;
    // Highlights the mesh (may be empty) and shares the new selection when it changed.
    void SetSelectedMesh(std::shared_ptr<SurfaceMesh> mesh);
    std::shared_ptr<SurfaceMesh> GetSelectedMesh() const { return m_selectedMesh; }
    // (primary, secondary): the right hand's tool menu first, the left hand's second.
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(bool primary, bool secondary) { m_areMenusDirty = {primary, secondary}; }
    std::shared_ptr<Qe::Texture> GetSelectedMeshLabel() const { return m_selectedMeshLabel; }
    void SetSelectedMeshLabel(std::shared_ptr<Qe::Texture> label)
    {
        m_selectedMeshLabel = std::move(label);
    }
    glm::ivec2 GetSelectedMeshLabelSize() const { return m_selectedMeshLabelSize; }
    void SetSelectedMeshLabelSize(const glm::ivec2& size) { m_selectedMeshLabelSize = size; }
    // Colours and sizes of the stored meshes, by name (what LoadMeshesFromDB read).
    std::unordered_map<std::string, glm::vec3> GetMeshColors() const;
    std::unordered_map<std::string, MeshMeta> GetMeshMeta() const { return m_meshMeta; }

    // ---- Loading and saving ----
    // Announces the stored meshes (with their boxes) to the set, after giving it the stored
    // placement.
    void LoadMeshListFromDB(const std::shared_ptr<MeshSet>& meshSet);
    // Once for a mesh-only project: the stored placement carried into the project's frame
    // (P: its unscaled placement transform).
    void AdjustMeshOnlyTransform(const glm::mat4& placement);
    // Reads colours and sizes, then decompresses every listed mesh on the pool; each one
    // reaches the set at a later Update.
    void LoadMeshesFromDB(const std::shared_ptr<MeshSet>& meshSet);
    // Stores the meshes added to the set since the last save, on the pool.
    void SaveNewMeshes(const std::shared_ptr<MeshSet>& meshSet);
    // Removes the mesh's painted vertices and stores it again.
    void SaveEditedMesh(const std::shared_ptr<SurfaceMesh>& mesh);
    // Waits until no pool task is queued or running (the completions then wait for Update).
    void WaitForPool();
    // Loaded meshes wait for an Update to upload them (a few each frame), or for the pool
    // to copy them into their mapped buffers.
    bool HasPendingUploads() const { return !m_uploads.empty() || m_mappedFills > 0; }

    // ---- Import and export of mesh files ----
    // A job runs on the manager's own thread, one at a time: starting one waits for the
    // previous job to end. The host polls the progress (0 to 100, 100 once the job has
    // ended, also after a failure or a cancel) and reads what failed.
    //
    // Imports store each file as one mesh named after the file (':' becomes '_', which
    // a scan of the store would take for a separator): ".obj" files with their
    // materials, ".glb" files, ".ng" fragments, ".stp" and ".step" files; other extensions are
    // passed over. True when every file was stored.
    void StartImport(const std::vector<std::string>& paths);
    bool ImportMeshes(const std::vector<std::string>& paths);
    // names[i] is written to paths[i] as OBJ text ("v" and "f" lines of the stored
    // positions and triangles), its extension replaced by ".obj". True when every mesh
    // was written; a cancel leaves the file written so far.
    void StartExport(const std::vector<std::string>& names, const std::vector<std::string>& paths);
    bool ExportMeshesOBJ(const std::vector<std::string>& names,
                         const std::vector<std::string>& paths);
    // Blocks until the running job, if any, has ended.
    void WaitForIO();
    void CancelIO() { m_ioCancel = true; }
    float GetIOProgress() const;
    std::string GetIOItemName() const;
    std::pair<int32_t, int32_t> GetIOItemProgress() const;
    std::vector<std::string> GetIOErrors() const;

    // ---- Extraction settings ----
    void SetRegion(const glm::vec3& min, const glm::vec3& max)
    {
        m_regionMin = min;
        m_regionMax = max;
    }
    glm::vec3 GetRegionMin() const { return m_regionMin; }
    glm::vec3 GetRegionMax() const { return m_regionMax; }
    bool GetIntensityMeshRequested() const { return m_intensityMeshRequested; }
    void SetIntensityMeshRequested(bool requested) { m_intensityMeshRequested = requested; }
    bool GetSegmentation() const { return m_mcSegmentation; }
    void SetSegmentation(bool on) { m_mcSegmentation = on; }
    int GetChannel() const { return m_mcChannel; }
    void SetChannel(int channel) { m_mcChannel = channel; }
    int GetLevel() const { return m_mcLevel; }
    void SetLevel(int level) { m_mcLevel = level; }
    void SetSmoothness(int passes) { m_mcSmoothness = passes; }

    void ChangePendingTaskCount(int delta) override;
    bool HasPendingTasks() const;

    // Starts an extraction of frame `frame` and returns at once: one mesh per label of
    // `labels` (a voxel's 16-bit value equals the label, or with bitFlagLabels has bit
    // label - 1 set) when the setting "positiveMask" or the segmentation switch is on, else
    // one surface of what the program classifies as inside, whole or split into its
    // connected pieces. `program` is the "Mask" compute program with its inputs set.
    void CreateMeshes(const std::shared_ptr<MeshSet>& meshSet, const ProjectIO::Project& project,
                      Qe::Shader* program, const std::vector<uint16_t>& labels, int frame,
                      bool bitFlagLabels);
    std::shared_ptr<SurfaceMesh> CreateSurfaceMesh(const MarchingCubesMesh& mesh,
                                                   const std::string& name);
    // Announce the mesh to the set and queue its arrival there; the second form colours
    // it by the label's palette colour.
    void AddNewMesh(const std::shared_ptr<MeshSet>& meshSet, const std::string& name,
                    const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& color);
    void AddNewMesh(const std::shared_ptr<MeshSet>& meshSet, const std::string& name,
                    const std::shared_ptr<SurfaceMesh>& mesh, int label);
    void ResetMarchingCubesResults(bool perLabel);
    // Colours (0 to 255) of the meshes created since the last save, by mesh name.
    std::unordered_map<std::string, glm::vec3> GetNewMeshColors() const;

private:
    // The chain of one block: read with its upper neighbours' first layer (pool), classify
    // (GL thread), march (pool); the last block to finish merges.
    bool LoadBlockForMeshing(const std::shared_ptr<MeshBlockWork>& work);
    void ClassifyBlock(const std::shared_ptr<MeshBlockWork>& work);
    void ExtractBlockSurface(const std::shared_ptr<MeshBlockWork>& work);
    void MergeResults(const MeshBlockWork& work);
    // maskColor: the project's packed colour of the mask id (0: the label's colour).
    void BuildLabelMesh(const std::shared_ptr<MeshSet>& meshSet,
                        const std::shared_ptr<MarchingCubesMesh>& mesh, uint16_t label,
                        const std::string& name, uint32_t maskColor);
    void BuildComponentMesh(const std::shared_ptr<MeshSet>& meshSet,
                            const std::shared_ptr<MarchingCubesMesh>& mesh, int piece,
                            const std::string& name);
    void PushNewMesh(const std::shared_ptr<MeshSet>& meshSet, const std::string& name,
                     const std::shared_ptr<SurfaceMesh>& mesh, const glm::vec3& color);
    // Subtracts one unit and reports whether it was the last but one (the merge's own).
    bool ReleaseBlockUnit();
    // The loading chain's steps (pool, then GL thread) and the save of one mesh (pool).
    // A pool task: the record read and checked, the mesh built and, with inPlace, made
    // ready for the GL to draw from in place.
    void LoadStoredMesh(const std::shared_ptr<MeshSet>& meshSet, const std::string& name,
                        bool inPlace, TaskManager::Task::Completion& completion);
    // GL thread: the uploaded mesh joins the set; its collider's tree waits its turn.
    void ShowLoadedMesh(const std::shared_ptr<MeshSet>& meshSet,
                        const std::shared_ptr<SurfaceMesh>& mesh, const std::string& name);
    void SaveOneMesh(const std::shared_ptr<MeshSet>& meshSet,
                     const std::shared_ptr<SurfaceMesh>& mesh);
    void FinishSaveUnit(MeshSet& meshSet);
    // The job's steps: starts the job, notes a failure, ends the job with progress 100.
    void BeginIO(int32_t itemCount);
    void FailIO(const std::string& reason);
    bool EndIO(bool result);
    bool IsIOCancelled();
    Ve::Status ImportOneFile(const std::string& path);
    Ve::Status ExportOneMesh(const std::string& name, const std::string& path);
    void AdvanceExport(uint64_t lines);
    void StartIOThread(std::function<void()> job);

    // The highest-or-lowest rule in force now (shared while following a session).
    bool OpacityRule() const;
    // Highlights and stores the selection; shares it only when asked.
    void Select(std::shared_ptr<SurfaceMesh> mesh, bool share);
    void AdoptSharedState();

    ProjectIO::DBAccessor m_db;
    std::shared_ptr<MeshExtractionHost> m_extractionHost;
    std::shared_ptr<MeshSession> m_session;
    mutable std::mutex m_ioMutex;
    IOState m_io;
    std::atomic<bool> m_ioCancel{false};
    std::shared_ptr<std::thread> m_ioThread;
    std::map<std::string, float> m_tagOpacities;
    std::map<std::string, std::shared_ptr<MeshTag>> m_tags;
    float m_surfaceGlobalOpacity = 1.0f;
    bool m_useHighestTagOpacity = false;
    std::shared_ptr<SurfaceMesh> m_hoveredMesh[2];
    std::shared_ptr<SurfaceMesh> m_selectedMesh;
    // The name last shared as the selection, so that a selection is sent once per change.
    std::string m_sharedSelection;
    bool m_selectionShared = false;
    std::shared_ptr<Qe::Texture> m_selectedMeshLabel;
    glm::ivec2 m_selectedMeshLabelSize{0};
    std::pair<bool, bool> m_areMenusDirty{true, true};
    std::atomic<bool> m_isShuttingDown{false};
    std::unordered_map<std::string, glm::vec3> m_meshColors;
    std::unordered_map<std::string, glm::vec3> m_newMeshColors;
    std::unordered_map<std::string, MeshMeta> m_meshMeta;
    std::unique_ptr<TaskManager> m_taskManager;
    // Loaded meshes waiting for their upload (GL thread only).
    std::deque<std::function<void()>> m_uploads;
    // The colliders' trees of uploaded meshes, handed to the pool once the uploads are
    // through: made meanwhile, they slowed every upload on this thread by half again.
    std::vector<std::function<void()>> m_colliderTrees;
    // Uploads whose copy into the mapped buffers runs on the pool (GL thread only).
    int32_t m_mappedFills = 0;
    mutable std::mutex m_mutex;
    int32_t m_pendingTaskCount = 0;
    // Units of the saves under way: the save-all tasks and their per-mesh saves.
    int32_t m_outstandingSaves = 0;
    bool m_mcConnectedComponents = false;
    bool m_mcSegmentation = false;
    bool m_intensityMeshRequested = false;
    bool m_mcSimplify = false;
    bool m_mcBitFlagLabels = false;
    glm::vec3 m_regionMin{0.0f};
    glm::vec3 m_regionMax{0.0f};
    int32_t m_mcChannel = 0;
    int32_t m_mcLevel = 0;
    int32_t m_mcSmoothness = 0;
    float m_levelScale = 1.0f;
    PartialMeshCollector m_mcResults;
};
