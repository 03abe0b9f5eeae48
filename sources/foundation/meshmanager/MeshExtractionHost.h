#pragma once
#include <cstdint>
#include <memory>

class DenseVoxelRenderer;
class MeshSet;
class OctreeDriver;

// What a mesh extraction needs of the project whose masks it meshes, implemented by the
// projects: the project a mesh set belongs to (the attached project for its set, else the
// bound one) with its volume renderer and octree driver, its mask colours, and the current
// project's driver.
class MeshExtractionHost
{
public:
    struct Owner
    {
        OctreeDriver* octree = nullptr;
        std::shared_ptr<DenseVoxelRenderer> renderer;
    };

    virtual ~MeshExtractionHost() = default;
    // Empty members when no project owns the set.
    virtual Owner GetOwner(const MeshSet& meshSet) const = 0;
    // The packed colour the owning project gives the mask id, 0 for none.
    virtual uint32_t GetMaskColorByID(const MeshSet& meshSet, uint16_t id) const = 0;
    // Where a mask block not yet in memory is read from; null without a current project.
    virtual OctreeDriver* GetCurrentOctree() const = 0;
};
