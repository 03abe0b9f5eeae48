#include "projects/voxelproject/extractionblocks/MaskComputePass.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderUniforms.h"

#include <algorithm>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

namespace
{
constexpr int kColormapUnit = 5;
constexpr int kMaskUnit = 6;
constexpr int kVoxelUnit = 7;
constexpr int kByteImageUnit = 1;
constexpr int kLabelImageUnit = 2;

bool Refuse(const char* why)
{
    VE_LOG_ERROR("The mask pass is not run: %s", why);
    return false;
}

bool Acceptable(const Raster& raster, const Qe::Shader* program, const ExtractionBox& region,
                int bytesPerChannel, bool splitByID)
{
    if (!raster.Valid())
        return Refuse("the raster holds no voxels");
    if (!program || !program->IsValid())
        return Refuse("the mask program is missing or failed to build");
    const int bytesPerVoxel = int(raster.GetBytesPerVoxel());
    if (bytesPerChannel <= 0 || bytesPerVoxel % bytesPerChannel != 0)
        return Refuse("the bytes per channel do not divide the voxel");
    if (glm::any(glm::lessThanEqual(region.max - region.min, glm::vec3(0.0f))))
        return Refuse("the region of interest is empty");
    if (splitByID && raster.GetDataType() != Raster::R16 && raster.GetDataType() != Raster::RHF)
        return Refuse("labels need a raster of one 16-bit channel");
    return true;
}
} // namespace

void RunMaskComputePass(Raster& raster, Qe::Shader* maskProgram, VoxelTexture3D* maskBlock,
                        const MaskVoxelRange& voxelRange, const ExtractionBox& rasterBox,
                        const ExtractionBox& regionBox, int channel, int bytesPerChannel,
                        bool splitByID, bool cullOnly, bool maskType)
{
    if (!Acceptable(raster, maskProgram, regionBox, bytesPerChannel, splitByID))
        return;
    auto& gl = OpenGL::Get();
    const glm::ivec3 size = raster.GetSize();
    const int channelCount = int(raster.GetBytesPerVoxel()) / bytesPerChannel;
    const glm::mat4 regionTransform =
        glm::scale(glm::translate(glm::mat4(1.0f), regionBox.min), regionBox.max - regionBox.min);

    if (maskBlock)
        maskBlock->Bind(kMaskUnit);

    // The output image: the labels in the raster's 16-bit layout, or the raster's bytes.
    VoxelTexture3D output;
    if (splitByID)
    {
        Raster labels = raster;
        labels.SetDataType(Raster::R16);
        output.Upload(labels);
        gl.BindImageTexture(kLabelImageUnit, output.GetTextureID(), 0, GL_TRUE, 0, GL_WRITE_ONLY,
                            GL_R16);
    }
    else
    {
        output.UploadBytes(raster);
        gl.BindImageTexture(kByteImageUnit, output.GetTextureID(), 0, GL_TRUE, 0, GL_WRITE_ONLY,
                            GL_R8);
    }
    VoxelTexture3D voxels;
    voxels.Upload(raster);
    voxels.Bind(kVoxelUnit);

    GLint current = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (current != maskProgram->GetProgramId())
        maskProgram->Use();
    const Qe::Shader& p = *maskProgram;
    ShaderUniforms::SetMat4(p, "u_roiITransform", glm::inverse(regionTransform));
    ShaderUniforms::SetIVec3(p, "u_rasterSize", size);
    ShaderUniforms::SetInt(p, "u_channelCount", channelCount);
    ShaderUniforms::SetVec3(p, "u_bbMin", rasterBox.min);
    ShaderUniforms::SetVec3(p, "u_bbMax", rasterBox.max);
    ShaderUniforms::SetIVec3(p, "u_rangeMin", voxelRange.min);
    ShaderUniforms::SetIVec3(p, "u_rangeMax", voxelRange.max);
    ShaderUniforms::SetInt(p, "u_colormap", kColormapUnit);
    ShaderUniforms::SetInt(p, "u_mask", kMaskUnit);
    ShaderUniforms::SetInt(p, "u_voxels", kVoxelUnit);
    ShaderUniforms::SetFloat(p, "u_positiveMask",
                             ConfigManager::GetBoolVariable("positiveMask") ? 1.0f : 0.0f);
    ShaderUniforms::SetInt(p, "u_channel", channel);
    ShaderUniforms::SetInt(p, "u_bpChn", bytesPerChannel);
    ShaderUniforms::SetInt(p, "u_splitByID", splitByID ? 1 : 0);
    ShaderUniforms::SetInt(p, "u_cullOnly", cullOnly ? 1 : 0);
    ShaderUniforms::SetFloat(p, "u_maskType", maskType ? 1.0f : 0.0f);

    // Four by four by four voxels per work group.
    const glm::ivec3 groups = (size + 3) / 4;
    gl.DispatchCompute(GLuint(groups.x), GLuint(groups.y), GLuint(groups.z));
    gl.MemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    if (maskBlock)
        maskBlock->Unbind();
    voxels.Unbind();

    // Rows come back padded to 4 bytes, as the raster stores them; the level is read whole
    // into a buffer of its own and at most the raster's bytes are kept.
    if (splitByID && raster.GetDataType() == Raster::RHF)
        raster.SetDataType(Raster::R16);
    const uint64_t texelBytes = splitByID ? 2 : 1;
    const uint64_t rowBytes =
        (uint64_t(size.x) * (splitByID ? 1 : raster.GetBytesPerVoxel()) * texelBytes + 3) & ~3ull;
    std::vector<uint8_t> level(rowBytes * uint64_t(size.y) * uint64_t(size.z));
    output.Bind(0);
    GLint alignment = 4;
    gl.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.GetTexImage(GL_TEXTURE_3D, 0, GL_RED, splitByID ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE,
                   level.data());
    std::memcpy(raster.GetData(), level.data(),
                std::min<uint64_t>(level.size(), raster.GetDataSize()));
    gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
    output.Unbind();
    gl.BindImageTexture(splitByID ? kLabelImageUnit : kByteImageUnit, 0, 0, GL_TRUE, 0,
                        GL_WRITE_ONLY, splitByID ? GL_R16 : GL_R8);
}
