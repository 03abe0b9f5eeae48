#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"

#include <glm/vec3.hpp>
#include <memory>

// A filter of automatic counting that runs as compute passes over one tile on the thread
// that owns the GL context and returns its result as a raster.
class VE_API IGpuFilter
{
public:
    IGpuFilter(const glm::vec3& voxelSize, float threshold)
        : m_voxelSize(voxelSize), m_threshold(threshold)
    {
    }
    virtual ~IGpuFilter() = default;
    IGpuFilter(const IGpuFilter&) = delete;
    IGpuFilter& operator=(const IGpuFilter&) = delete;

    virtual std::shared_ptr<Raster> Apply() = 0;
    // No filter runs asynchronously: these only report that.
    virtual void StartAsync();
    virtual bool IsAsyncDone();
    virtual void FinishAsync();

protected:
    // Physical size of one full-resolution voxel.
    glm::vec3 m_voxelSize;
    float m_threshold;
};
