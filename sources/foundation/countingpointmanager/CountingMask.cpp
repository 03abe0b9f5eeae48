#include "foundation/countingpointmanager/CountingPointManager.h"

#include "foundation/countingpointmanager/CountingServices.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qeshader/ShaderUniforms.h"

#include <glm/gtc/matrix_transform.hpp>

namespace
{
// The work grid of n points: 512 along x, then 512 along y, the rest along z
// (1000 points: 512 x 2 x 1); "Inject.cs" finds point x + 512 (y + 512 z).
glm::ivec3 PointGrid(int n)
{
    glm::ivec3 grid(512);
    int remaining = n;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (remaining <= 512)
        {
            grid[axis] = remaining;
            for (int rest = axis + 1; rest < 3; ++rest)
                grid[rest] = 1;
            break;
        }
        remaining = (remaining + 511) / 512;
    }
    return grid;
}
} // namespace

void CountingPointManager::CreateMaskRasterWithPoints()
{
    DenseVoxelRenderer* renderer = m_services ? m_services->GetDVR() : nullptr;
    if (!renderer)
    {
        VE_LOG_ERROR("Counting points cannot become a mask: the project has no mask renderer");
        return;
    }
    Qe::Shader* program = ShaderCache::Instance().GetComputeProgram("Inject.cs");
    if (!program || !program->IsValid())
    {
        VE_LOG_ERROR("Counting points cannot become a mask: the program Inject.cs is missing");
        return;
    }
    const glm::vec3 min = m_services->GetMin(), max = m_services->GetMax();
    std::vector<glm::vec3> inside;
    for (const ColorPoint& point : m_points)
    {
        const glm::vec3& p = point.position;
        if (p.x > min.x && p.y > min.y && p.z > min.z && p.x < max.x && p.y < max.y && p.z < max.z)
            inside.push_back(p);
    }
    const int n = int(inside.size());

    // Texel indices of one block onto the region box; the program takes the inverse.
    const glm::vec3 block = glm::vec3(glm::max(m_services->GetBlockSize(), glm::ivec3(1)));
    glm::mat4 toBox = glm::translate(glm::mat4(1.0f), min);
    toBox = glm::scale(toBox, (max - min) / block);
    const glm::mat4 toTexel = glm::inverse(toBox);

    auto& gl = OpenGL::Get();
    renderer->UploadMaskVolume(false);
    gl.BindImageTexture(2, renderer->GetMaskTexture().GetTextureID(), 0, GL_TRUE, 0, GL_WRITE_ONLY,
                        GL_R16);
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl.BufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(inside.size() * sizeof(glm::vec3)),
                  inside.empty() ? nullptr : inside.data(), GL_DYNAMIC_READ);
    gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, buffer);

    program->Use();
    ShaderUniforms::SetInt(*program, "u_pointCount", n);
    ShaderUniforms::SetMat4(*program, "u_iTransform", toTexel);
    const glm::ivec3 grid = PointGrid(n);
    if (n > 0)
        gl.DispatchCompute(GLuint((grid.x + 3) / 4), GLuint((grid.y + 3) / 4),
                           GLuint((grid.z + 3) / 4));
    gl.MemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
    gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, 0);
    gl.BindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    gl.DeleteBuffers(1, &buffer);
    gl.BindImageTexture(2, 0, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16);
    renderer->SetMaskEditPending(true);
}
