#pragma once
#include "projects/BaseProject.h"

#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class DataSliceRenderer;
class MeshSet;
class OctreeDriver;
class RenderSchemes;

// Stand-in: an open volume project.
class VoxelProject : public BaseProject
{
public:
    VoxelProject() = default;
    explicit VoxelProject(Core* core) : BaseProject(core) {}

    VoxelProject* ToVoxelProject() override { return this; }

    bool GetIsCurrent() const { return m_current; }
    void SetIsCurrent(bool current) { m_current = current; }
    bool GetIsBound() const { return m_bound; }
    void SetIsBound(bool bound) { m_bound = bound; }
    bool HasOnScreenCutPlaneConfig() const { return m_hasCutPlaneConfig; }
    void SetHasOnScreenCutPlaneConfig(bool has) { m_hasCutPlaneConfig = has; }

    // Null: no octree driver, slice renderer, mesh set or render schemes.
    OctreeDriver* GetOctree() const { return nullptr; }
    DataSliceRenderer* GetDataSliceRenderer() const { return nullptr; }
    std::shared_ptr<MeshSet> GetMeshSetPtr() const { return nullptr; }
    RenderSchemes* GetRenderSchemes() const { return nullptr; }
    // The project's container file; none here.
    std::filesystem::path GetPathToProjectFile() const { return {}; }
    glm::vec3 GetStackSize() const { return glm::vec3(0.0f); }
    int GetCurrentFrameId() const { return 0; }
    int GetFrameCount() const { return 0; }

    bool HasShaderPreset(int /*preset*/) const { return false; }
    void SetShaderPreset(int /*preset*/) {}
    void SaveShaderSettings() {}
    // Request a histogram or a colocalisation pass on the next frame.
    void CreateHistogram() {}
    void CalculateColoc() {}
    void CreateMeshByIntensity() {}
    void CreateStackForMaskMVD() {}
    void UpdateMaskMVD(uint16_t /*maskId*/, const std::vector<glm::vec4>& /*histogram*/) {}

private:
    bool m_current = false;
    bool m_bound = false;
    bool m_hasCutPlaneConfig = false;
};
