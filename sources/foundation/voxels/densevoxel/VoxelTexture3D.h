#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qetexture/Texture.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

namespace VoxelTextureDetail
{
class HeldBytes;
}

// One 3-D texture made from a Raster: the voxels of an octree block, a block's mask or the
// mask volume. Copies share the GL texture. A texture holding the 4 x 4 x 4 placeholder
// (or anything of that size) reports no data. GL thread only.
class VE_API VoxelTexture3D
{
public:
    // The frame whose data the texture holds; written and compared by its owner only.
    int32_t m_frameTag = 0;
    // Size in voxels of the raster last uploaded.
    glm::ivec3 size{0, 0, 0};
    Qe::TexturePtr texture;

    // A new texture holding the placeholder.
    void InitEmpty();
    // The raster as the texture's only level, in the format of its voxel type (one
    // channel shows as grey, two as red and green); filtering follows the setting
    // "interpolateVoxels". An invalid raster is refused with a warning.
    void Upload(const Raster& raster);
    // The raster's bytes as an R8 texture (width = raster width x bytes per voxel),
    // nearest filtering: raw voxel bytes for compute passes.
    void UploadBytes(const Raster& raster);
    // The placeholder into the existing texture.
    void ResetToPlaceholder();
    // A new texture whose only level has the size and format an Upload of a raster of
    // this type and size gives, its voxels undefined: that Upload then fills it in place.
    // Making storage costs what filling fresh memory costs (on a software renderer a page
    // fault per page), so it can be made before the voxels arrive.
    void MakeStorage(Raster::DataType type, const glm::ivec3& voxels);
    // Exchanges the GL textures (with their sizes and held bytes) of two voxel textures;
    // the frame tags stay. A texture's storage handed on this way is filled again by the
    // next Upload of the same size and type without being made anew.
    static void SwapStorage(VoxelTexture3D& a, VoxelTexture3D& b);

    void Bind(int unit);
    void Unbind();
    uint32_t GetTextureID() const;
    glm::ivec3 GetSize() const { return size; }
    bool HasData() const;
    // The texture's level as 16-bit values of its first channel (mask IDs), after the
    // writes of compute passes; empty without a texture.
    std::vector<uint16_t> ReadUInt16();

    // Bytes of voxel data all voxel textures of the process hold on the GPU (each GL
    // texture counted once, whatever the number of copies sharing it).
    static uint64_t GetTotalHeldBytes();

private:
    // Counts the raster's bytes (or a count of bytes) as what this GL texture holds.
    void NoteHeldBytes(const Raster& raster);
    void NoteHeldBytes(uint64_t bytes);
    std::shared_ptr<VoxelTextureDetail::HeldBytes> m_heldBytes;
};
