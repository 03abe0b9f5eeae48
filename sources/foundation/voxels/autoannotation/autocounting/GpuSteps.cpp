#include "foundation/voxels/autoannotation/autocounting/detail/GpuSteps.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"

#include <mutex>
#include <set>
#include <string>

namespace AutoCountingGpu
{
Qe::Shader* UseProgram(const char* file)
{
    Qe::Shader* program = ShaderCache::Instance().GetComputeProgram(file);
    if (!program || !program->IsValid())
    {
        static std::set<std::string> reported;
        if (reported.insert(file).second)
            VE_LOG_ERROR("Automatic counting cannot run: the program %s does not build", file);
        return nullptr;
    }
    GLint current = 0;
    OpenGL::Get().GetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (current != program->GetProgramId())
        program->Use();
    return program;
}

std::shared_ptr<VoxelTexture3D> ZeroTexture(Raster::DataType type, const glm::ivec3& size)
{
    auto texture = std::make_shared<VoxelTexture3D>();
    texture->InitEmpty();
    texture->Upload(Raster::ConstructEmpty(type, size));
    return texture;
}

void BindImage(int unit, const VoxelTexture3D& texture, unsigned access, unsigned format)
{
    OpenGL::Get().BindImageTexture(GLuint(unit), texture.GetTextureID(), 0, GL_TRUE, 0,
                                   GLenum(access), GLenum(format));
}

void UnbindImage(int unit, unsigned format)
{
    OpenGL::Get().BindImageTexture(GLuint(unit), 0, 0, GL_TRUE, 0, GL_READ_ONLY, GLenum(format));
}

void Dispatch(const glm::ivec3& groups)
{
    auto& gl = OpenGL::Get();
    if (groups.x > 0 && groups.y > 0 && groups.z > 0)
        gl.DispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
    gl.MemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
}

glm::ivec3 GroupsOf(const glm::ivec3& size)
{
    return (size + 3) / 4;
}

void ReadBack(const VoxelTexture3D& texture, unsigned format, unsigned type, Raster& raster)
{
    auto& gl = OpenGL::Get();
    GLint alignment = 4;
    gl.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.GetTextureImage(texture.GetTextureID(), 0, GLenum(format), GLenum(type),
                       GLsizei(raster.GetDataSize()), raster.GetData());
    gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
}
} // namespace AutoCountingGpu
