#pragma once
#include "common/VeApi.h"
#include "foundation/marchingcubes/PartialMeshCollector.h"
#include "projectfileio/Project.h"

#include <atomic>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class Core;
class MeshSet;
class SurfaceMesh;
class TaskManager;
struct MarchingCubesMesh;
struct MeshBlockWork;
namespace Qe
{
class Shader;
}

// The surface meshes of a project as far as they are not geometry: the settings of the
// next mesh extraction, the count of mesh work still queued or running, the colours of
// meshes not saved yet, and a worker pool of its own whose main-thread completions run in
// Update. Tags, opacities, loading, saving, import and export are not built: those members
// answer neutrally.
//
// Extraction: the caller (the project, on the GL thread) sets the region and the inputs of
// the "Mask" compute program, then CreateMeshes; the meshes arrive in the mesh set over the
// following updates, and HasPendingTasks turns false once the last one is there.
class VE_API MeshManager
{
public:
    MeshManager();
    ~MeshManager();
    MeshManager(const MeshManager&) = delete;
    MeshManager& operator=(const MeshManager&) = delete;

    void SetCore(Core* core) { m_core = core; }
    // Runs the completions of the pool's finished tasks (GL thread, once per frame).
    void Update();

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

    void ChangePendingTaskCount(int delta);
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

    // ---- Not built: neutral ----
    void SetAreMenusDirty(bool /*left*/, bool /*right*/) {}
    void LoadTagsFromDB(const ProjectIO::DBAccessor& /*store*/) {}
    void LoadTransformsFromDB(const std::shared_ptr<MeshSet>& /*meshes*/) {}
    void LoadColorsFromDB(const std::shared_ptr<MeshSet>& /*meshes*/,
                          const std::string& /*experiment*/)
    {
    }
    void ApplyStoredMeshTransform(const glm::mat4& /*transform*/) {}
    std::map<std::string, float> GetTagOpacities() const { return {}; }
    float GetSurfaceGlobalOpacity() const { return 1.0f; }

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

    Core* m_core = nullptr;
    std::atomic<bool> m_isShuttingDown{false};
    std::unordered_map<std::string, glm::vec3> m_newMeshColors;
    std::unique_ptr<TaskManager> m_taskManager;
    mutable std::mutex m_mutex;
    int32_t m_pendingTaskCount = 0;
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
