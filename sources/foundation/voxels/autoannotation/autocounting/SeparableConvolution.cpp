#include "foundation/voxels/autoannotation/autocounting/SeparableConvolution.h"

#include "foundation/voxels/autoannotation/autocounting/detail/GpuSteps.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderUniforms.h"

#include <glm/common.hpp>

using namespace AutoCountingGpu;

void SeparableConvolution::SetRegion(const glm::ivec3& start, const glm::ivec3& size,
                                     const glm::vec3& scale)
{
    m_start = start;
    m_size = size;
    m_scale = scale;
}

void SeparableConvolution::ReleaseInputs()
{
    m_input = nullptr;
    m_output.reset();
}

glm::ivec3 SeparableConvolution::KernelInNodeVoxels(const glm::vec3& kernel, const glm::vec3& scale)
{
    glm::ivec3 n(1);
    for (int a = 0; a < 3; ++a)
        n[a] = scale[a] > 0.0f ? 2 * (int(std::max(kernel[a], scale[a]) / scale[a]) / 2) + 1 : 1;
    return n;
}

std::shared_ptr<Raster> SeparableConvolution::Apply()
{
    if (!m_input || !m_output || glm::any(glm::lessThanEqual(m_size, glm::ivec3(0))))
        return std::make_shared<Raster>();
    const glm::ivec3 s = m_size;
    const glm::ivec3 in = m_input->GetSize();
    auto result = std::make_shared<Raster>(Raster::ConstructEmpty(Raster::R8, s));
    m_output->Upload(*result);
    Qe::Shader* program = UseProgram("SeparableConv.cs");
    if (!program)
        return std::make_shared<Raster>();
    const Qe::Shader& p = *program;
    const glm::ivec3 groups = GroupsOf(s);

    // Along x, from the node texture.
    BindImage(1, *m_output, GL_WRITE_ONLY, GL_R8);
    m_input->Bind(kSamplerUnit);
    ShaderUniforms::SetIVec3(p, "u_kernelSize", KernelInNodeVoxels(m_kernel, m_scale));
    ShaderUniforms::SetIVec3(p, "u_resultSize", s);
    ShaderUniforms::SetIVec3(p, "u_inputSize", in);
    ShaderUniforms::SetIVec3(p, "u_min", m_start);
    ShaderUniforms::SetInt(p, "u_channel", m_channel);
    ShaderUniforms::SetInt(p, "u_pass", 0);
    ShaderUniforms::SetFloat(p, "u_threshold", m_threshold);
    ShaderUniforms::SetInt(p, "u_voxels", kSamplerUnit);
    Dispatch(groups);
    m_input->Unbind();

    // Along y into a temporary tile, then along z back into the output.
    std::shared_ptr<VoxelTexture3D> temporary = ZeroTexture(Raster::R8, s);
    BindImage(1, *temporary, GL_WRITE_ONLY, GL_R8);
    m_output->Bind(kSamplerUnit);
    ShaderUniforms::SetIVec3(p, "u_inputSize", s);
    ShaderUniforms::SetIVec3(p, "u_min", glm::ivec3(0));
    ShaderUniforms::SetInt(p, "u_channel", 0);
    ShaderUniforms::SetInt(p, "u_pass", 1);
    ShaderUniforms::SetFloat(p, "u_threshold", 0.0f);
    Dispatch(groups);
    m_output->Unbind();

    BindImage(1, *m_output, GL_WRITE_ONLY, GL_R8);
    temporary->Bind(kSamplerUnit);
    ShaderUniforms::SetInt(p, "u_pass", 2);
    Dispatch(groups);
    temporary->Unbind();
    UnbindImage(1, GL_R8);

    ReadBack(*m_output, GL_RED, GL_UNSIGNED_BYTE, *result);
    return result;
}
