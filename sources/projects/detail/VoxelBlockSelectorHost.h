#pragma once
#include "foundation/voxels/autoannotation/blockselector/BlockSelectorProject.h"

class VoxelProject;

// What a volume project's block selector sees of it. The selector is handed out as a shared
// pointer and may outlive the project: the project detaches this view when it releases,
// after which it answers an empty tree and no renderer.
class VoxelBlockSelectorHost : public BlockSelectorProject
{
public:
    explicit VoxelBlockSelectorHost(VoxelProject* project) : m_project(project) {}
    void Detach() { m_project = nullptr; }

    int GetBlockSelectorPyramidHeight() const override;
    int GetBlockSelectorTreeK() const override;
    void GetBlockSelectorVolumeBox(glm::vec3& min, glm::vec3& max) const override;
    GeometryRenderer* GetBlockSelectorRenderer() const override;

private:
    VoxelProject* m_project;
};
