#include "foundation/voxels/autoannotation/autocounting/DistanceFieldFilter.h"

#include "foundation/voxels/autoannotation/autocounting/detail/GpuSteps.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderUniforms.h"

#include <glm/common.hpp>
#include <utility>

using namespace AutoCountingGpu;

void DistanceFieldFilter::ReleaseInputs()
{
    m_texture.reset();
    m_raster.reset();
}

std::vector<glm::ivec3> DistanceFieldFilter::PassStrides(const glm::ivec3& tileSize)
{
    std::vector<glm::ivec3> strides;
    glm::ivec3 stride = tileSize;
    while (stride.x + stride.y + stride.z > 3)
    {
        stride = (stride + 1) / 2;
        strides.push_back(stride);
    }
    return strides;
}

std::shared_ptr<Raster> DistanceFieldFilter::Apply()
{
    if (!m_texture || !m_raster || !m_raster->Valid())
        return nullptr;
    const glm::ivec3 s = m_raster->GetSize();
    const glm::ivec3 groups = GroupsOf(s);

    // Voxels below the threshold are their own nearest such voxel; the rest know none yet.
    Qe::Shader* process = UseProgram("ProcessDF.cs");
    if (!process)
        return nullptr;
    std::shared_ptr<VoxelTexture3D> a = ZeroTexture(Raster::RGBA8, s);
    BindImage(1, *m_texture, GL_READ_ONLY, GL_R8);
    BindImage(2, *a, GL_WRITE_ONLY, GL_RGBA8);
    ShaderUniforms::SetIVec3(*process, "u_resultSize", s);
    ShaderUniforms::SetFloat(*process, "u_threshold", m_threshold);
    ShaderUniforms::SetInt(*process, "u_preProcess", 1);
    // Distances come out in units of the smallest voxel side.
    ShaderUniforms::SetVec3(*process, "u_voxelSize", m_voxelSize);
    Dispatch(groups);

    // Jump flooding: every voxel takes the nearest of the voxels its neighbours at the
    // stride know.
    std::shared_ptr<VoxelTexture3D> b = ZeroTexture(Raster::RGBA8, s);
    std::shared_ptr<VoxelTexture3D> source = a, target = b;
    const std::vector<glm::ivec3> strides = PassStrides(s);
    if (!strides.empty())
    {
        Qe::Shader* propagate = UseProgram("DistanceField.cs");
        if (!propagate)
            return nullptr;
        ShaderUniforms::SetIVec3(*propagate, "u_resultSize", s);
        ShaderUniforms::SetVec3(*propagate, "u_voxelSize", m_voxelSize);
        for (const glm::ivec3& stride : strides)
        {
            source->Bind(kSamplerUnit);
            BindImage(1, *target, GL_WRITE_ONLY, GL_RGBA8);
            ShaderUniforms::SetIVec3(*propagate, "u_neighborStride", stride);
            ShaderUniforms::SetInt(*propagate, "u_voxels", kSamplerUnit);
            Dispatch(groups);
            std::swap(source, target);
        }
        source->Unbind();
    }
    const std::shared_ptr<VoxelTexture3D>& last = source;

    UseProgram("ProcessDF.cs");
    BindImage(1, *m_texture, GL_WRITE_ONLY, GL_R8);
    BindImage(2, *last, GL_READ_ONLY, GL_RGBA8);
    ShaderUniforms::SetIVec3(*process, "u_resultSize", s);
    ShaderUniforms::SetInt(*process, "u_preProcess", 0);
    Dispatch(groups);
    UnbindImage(1, GL_R8);
    UnbindImage(2, GL_RGBA8);

    ReadBack(*m_texture, GL_RED, GL_UNSIGNED_BYTE, *m_raster);
    return m_raster;
}
