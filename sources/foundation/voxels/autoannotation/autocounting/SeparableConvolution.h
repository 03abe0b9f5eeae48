#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/autoannotation/autocounting/IGpuFilter.h"

#include <glm/vec3.hpp>
#include <memory>

class VoxelTexture3D;

// Smooths one channel of a window of an octree node texture into an 8-bit tile: a Gaussian
// along x (reading the node texture, so that the window's neighbours count), then along y
// and along z, by "SeparableConv.cs". The kernel, in full-resolution voxels, is made odd in
// the node's voxels (kernel / scale, at least 1); the weights have a deviation of a sixth of
// its length and the borders repeat their last voxel.
//
//   convolution.SetRegion(start, size, scale);
//   convolution.SetInputTexture(&node);
//   convolution.SetOutputTexture(tile);              // becomes an R8 texture of `size`
//   std::shared_ptr<Raster> smoothed = convolution.Apply();
//
// GL thread only.
class VE_API SeparableConvolution : public IGpuFilter
{
public:
    SeparableConvolution(const glm::vec3& voxelSize, float threshold)
        : IGpuFilter(voxelSize, threshold)
    {
    }

    void SetKernel(const glm::vec3& kernel) { m_kernel = kernel; }
    void SetChannel(int channel) { m_channel = channel; }
    void SetRegion(const glm::ivec3& start, const glm::ivec3& size, const glm::vec3& scale);
    void SetInputTexture(VoxelTexture3D* texture) { m_input = texture; }
    void SetOutputTexture(std::shared_ptr<VoxelTexture3D> texture)
    {
        m_output = std::move(texture);
    }
    void ReleaseInputs();

    // The smoothed tile (R8, the region's size); also left in the output texture. An empty
    // raster without input, output or program.
    std::shared_ptr<Raster> Apply() override;

    // The odd kernel length in node voxels along each axis.
    static glm::ivec3 KernelInNodeVoxels(const glm::vec3& kernel, const glm::vec3& scale);

private:
    glm::vec3 m_kernel{0.0f};
    glm::vec3 m_scale{0.0f};
    glm::ivec3 m_size{0};
    glm::ivec3 m_start{0};
    int m_channel = 0;
    VoxelTexture3D* m_input = nullptr;
    std::shared_ptr<VoxelTexture3D> m_output;
};
