#pragma once
// The conventions every compute step of automatic counting follows: programs made current
// only when they are not, image bindings of one whole 3-D level, one work group per 4 x 4 x 4
// voxels, a barrier after each dispatch and synchronous read-backs into rasters.
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/raster/Raster.h"

#include <glm/vec3.hpp>
#include <memory>

namespace Qe
{
class Shader;
}

namespace AutoCountingGpu
{
// The sampler unit of every step's input ("u_voxels").
constexpr int kSamplerUnit = 6;

// The program of the shader file from the shader cache, current; null (with an error logged
// once per file) when it does not build.
Qe::Shader* UseProgram(const char* file);
// A texture of the raster type and size, holding zeros.
std::shared_ptr<VoxelTexture3D> ZeroTexture(Raster::DataType type, const glm::ivec3& size);
// unsigned access: GL_READ_ONLY, GL_WRITE_ONLY; format: the image format (GL_R8, ...).
void BindImage(int unit, const VoxelTexture3D& texture, unsigned access, unsigned format);
void UnbindImage(int unit, unsigned format);
// Dispatches the groups and waits for image and texture updates.
void Dispatch(const glm::ivec3& groups);
// One group per 4 x 4 x 4 voxels of `size`.
glm::ivec3 GroupsOf(const glm::ivec3& size);
// The texture's level into the raster's voxels (rows padded to 4 bytes as the raster keeps
// them); format and type as glGetTextureImage takes them.
void ReadBack(const VoxelTexture3D& texture, unsigned format, unsigned type, Raster& raster);
} // namespace AutoCountingGpu
