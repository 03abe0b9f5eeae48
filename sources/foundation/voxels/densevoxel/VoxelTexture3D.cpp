#include "foundation/voxels/densevoxel/VoxelTexture3D.h"

#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"

#include <atomic>

namespace VoxelTextureDetail
{
namespace
{
std::atomic<uint64_t> g_totalHeldBytes{0};
}

// The bytes one GL texture holds, shared by every copy of the VoxelTexture3D that made it.
class HeldBytes
{
public:
    ~HeldBytes() { g_totalHeldBytes -= m_bytes; }
    void Set(uint64_t bytes)
    {
        g_totalHeldBytes += bytes;
        g_totalHeldBytes -= m_bytes;
        m_bytes = bytes;
    }
    const Qe::Texture* owner = nullptr;

private:
    uint64_t m_bytes = 0;
};
} // namespace VoxelTextureDetail

namespace
{
struct TextureFormat
{
    GLint internalFormat;
    GLenum format;
    GLenum type;
};

// 32-bit integer voxels are normalised to 0..1 in float textures like the narrower
// integer types (a normalised 32-bit integer format does not exist, and integer formats
// cannot be sampled by the volume shaders).
TextureFormat FormatOf(Raster::DataType type)
{
    switch (type)
    {
    case Raster::R16:
        return {GL_R16, GL_RED, GL_UNSIGNED_SHORT};
    case Raster::R32:
        return {GL_R32F, GL_RED, GL_UNSIGNED_INT};
    case Raster::RG8:
        return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case Raster::RG16:
        return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
    case Raster::RG32:
        return {GL_RG32F, GL_RG, GL_UNSIGNED_INT};
    case Raster::RGB8:
        return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
    case Raster::RGB16:
        return {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT};
    case Raster::RGB32:
        return {GL_RGB32F, GL_RGB, GL_UNSIGNED_INT};
    case Raster::RGBA8:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case Raster::RGBA16:
        return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT};
    case Raster::RGBA32:
        return {GL_RGBA32F, GL_RGBA, GL_UNSIGNED_INT};
    case Raster::RF:
        return {GL_R32F, GL_RED, GL_FLOAT};
    case Raster::RGF:
        return {GL_RG32F, GL_RG, GL_FLOAT};
    case Raster::RGBF:
        return {GL_RGB32F, GL_RGB, GL_FLOAT};
    case Raster::RGBAF:
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case Raster::RHF:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case Raster::RGHF:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case Raster::RGBHF:
        return {GL_RGB16F, GL_RGB, GL_HALF_FLOAT};
    case Raster::RGBAHF:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
    case Raster::R8:
    default:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    }
}

void SetSwizzle(GLenum format)
{
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    if (format == GL_RED)
        swizzle[1] = swizzle[2] = GL_RED, swizzle[3] = GL_ZERO;
    else if (format == GL_RG)
        swizzle[2] = GL_ZERO, swizzle[3] = GL_ZERO;
    else if (format == GL_RGB)
        swizzle[3] = GL_ZERO;
    OpenGL::Get().TexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

void SetSampling(GLint filter)
{
    auto& gl = OpenGL::Get();
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

// Raster rows are padded to 4 bytes, as GL's default unpacking expects. A level of the
// same size and format is written in place: making texture storage anew costs a page
// fault per page the renderer touches, which on a software renderer is most of an upload.
void UploadLevel(const TextureFormat& f, const glm::ivec3& size, const void* data, bool inPlace)
{
    auto& gl = OpenGL::Get();
    GLint alignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (inPlace)
        gl.TexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, size.x, size.y, size.z, f.format, f.type, data);
    else
        gl.TexImage3D(GL_TEXTURE_3D, 0, f.internalFormat, size.x, size.y, size.z, 0, f.format,
                      f.type, data);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// Whether the bound texture's level 0 has this size and internal format (copies of a
// voxel texture share its GL texture, so the level is asked for, not remembered).
bool LevelMatches(const TextureFormat& f, const glm::ivec3& texels)
{
    auto& gl = OpenGL::Get();
    GLint format = 0, width = 0, height = 0, depth = 0;
    gl.GetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    gl.GetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &width);
    gl.GetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_HEIGHT, &height);
    gl.GetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
    return format == f.internalFormat && glm::ivec3(width, height, depth) == texels;
}

// The raster as the texture's only level of texels (the raster's size or its bytes).
void Fill(VoxelTexture3D& target, const Raster& raster, const TextureFormat& format,
          const glm::ivec3& texels, unsigned swizzleFormat, int filter)
{
    if (!raster.Valid())
    {
        VE_LOG_WARNING("A voxel texture cannot be made of an empty raster");
        return;
    }
    const bool existed = bool(target.texture);
    if (!existed)
        target.texture = Qe::Texture::Create();
    target.texture->Bind3D(0);
    const bool inPlace = existed && LevelMatches(format, texels);
    SetSwizzle(GLenum(swizzleFormat));
    // Sampling first: with the default mipmapped minifying filter GL would reserve a
    // mipmap chain for the level.
    SetSampling(filter);
    UploadLevel(format, texels, raster.GetData(), inPlace);
    target.texture->Unbind3D();
    target.size = raster.GetSize();
}

const Raster& Placeholder()
{
    static const Raster placeholder = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(4, 4, 4));
    return placeholder;
}
} // namespace

void VoxelTexture3D::InitEmpty()
{
    texture = Qe::Texture::Create();
    Upload(Placeholder());
}

void VoxelTexture3D::ResetToPlaceholder()
{
    Upload(Placeholder());
}

void VoxelTexture3D::Upload(const Raster& raster)
{
    const TextureFormat f = FormatOf(raster.GetDataType());
    Fill(*this, raster, f, raster.GetSize(), f.format,
         ConfigManager::GetBoolVariable("interpolateVoxels") ? GL_LINEAR : GL_NEAREST);
    NoteHeldBytes(raster);
}

void VoxelTexture3D::MakeStorage(Raster::DataType type, const glm::ivec3& voxels)
{
    const TextureFormat f = FormatOf(type);
    texture = Qe::Texture::Create();
    texture->Bind3D(0);
    SetSwizzle(f.format);
    SetSampling(ConfigManager::GetBoolVariable("interpolateVoxels") ? GL_LINEAR : GL_NEAREST);
    UploadLevel(f, voxels, nullptr, false);
    texture->Unbind3D();
    size = voxels;
    NoteHeldBytes(uint64_t(voxels.x) * uint64_t(voxels.y) * uint64_t(voxels.z) *
                  Raster::GetBytesPerVoxel(type));
}

void VoxelTexture3D::UploadBytes(const Raster& raster)
{
    const glm::ivec3 rasterSize = raster.GetSize();
    const glm::ivec3 bytes(rasterSize.x * int(raster.GetBytesPerVoxel()), rasterSize.y,
                           rasterSize.z);
    Fill(*this, raster, {GL_R8, GL_RED, GL_UNSIGNED_BYTE}, bytes, GL_RGBA, GL_NEAREST);
    NoteHeldBytes(raster);
}

void VoxelTexture3D::SwapStorage(VoxelTexture3D& a, VoxelTexture3D& b)
{
    std::swap(a.texture, b.texture);
    std::swap(a.size, b.size);
    std::swap(a.m_heldBytes, b.m_heldBytes);
}

void VoxelTexture3D::NoteHeldBytes(const Raster& raster)
{
    if (!raster.Valid())
        return;
    const glm::ivec3 s = raster.GetSize();
    NoteHeldBytes(uint64_t(s.x) * uint64_t(s.y) * uint64_t(s.z) * raster.GetBytesPerVoxel());
}

void VoxelTexture3D::NoteHeldBytes(uint64_t bytes)
{
    if (!texture)
        return;
    // A texture made or replaced since the last count starts a count of its own.
    if (!m_heldBytes || m_heldBytes->owner != texture.get())
    {
        m_heldBytes = std::make_shared<VoxelTextureDetail::HeldBytes>();
        m_heldBytes->owner = texture.get();
    }
    m_heldBytes->Set(bytes);
}

uint64_t VoxelTexture3D::GetTotalHeldBytes()
{
    return VoxelTextureDetail::g_totalHeldBytes.load();
}

void VoxelTexture3D::Bind(int unit)
{
    if (texture)
        texture->Bind3D(unit);
}

void VoxelTexture3D::Unbind()
{
    if (texture)
        texture->Unbind3D();
}

uint32_t VoxelTexture3D::GetTextureID() const
{
    return texture ? texture->GetId() : 0;
}

std::vector<uint16_t> VoxelTexture3D::ReadUInt16()
{
    if (!texture || size.x <= 0 || size.y <= 0 || size.z <= 0)
        return {};
    std::vector<uint16_t> values(size_t(size.x) * size_t(size.y) * size_t(size.z));
    auto& gl = OpenGL::Get();
    gl.MemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    Bind(0);
    GLint alignment = 4;
    gl.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
    gl.GetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_SHORT, values.data());
    gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
    Unbind();
    return values;
}

bool VoxelTexture3D::HasData() const
{
    return texture && size != glm::ivec3(4, 4, 4);
}
