#include "qeframework/qetexture/PVRReader.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/PvrFormat.h"

#include <vector>

namespace
{
// S3TC enums: the extension's, not part of the core header.
constexpr GLenum kRGB_DXT1 = 0x83F0;
constexpr GLenum kRGBA_DXT5 = 0x83F3;
constexpr GLenum kSRGB_DXT1 = 0x8C4C;
constexpr GLenum kSRGB_ALPHA_DXT5 = 0x8C4F;

void Refuse(const Qe::FileHandle& file, const std::string& reason)
{
    VE_LOG_WARNING("Error reading texture\n%s: %s", file.GetPath().string().c_str(),
                   reason.c_str());
}

void Upload(const Qe::Pvr::Layout& layout, const uint8_t* data, bool sRGB)
{
    auto& gl = OpenGL::Get();
    const bool bc1 = layout.header.pixelFormat == Qe::Pvr::kFormatBC1;
    for (const Qe::Pvr::Image& image : layout.images)
    {
        const GLenum target =
            layout.cubeMap ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + image.face : GL_TEXTURE_2D;
        const uint8_t* texels = data + image.offset;
        if (!layout.compressed)
        {
            gl.TexImage2D(target, GLint(image.level), sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8,
                          GLsizei(image.width), GLsizei(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          texels);
        }
        else
        {
            const GLenum format =
                bc1 ? (sRGB ? kSRGB_DXT1 : kRGB_DXT1) : (sRGB ? kSRGB_ALPHA_DXT5 : kRGBA_DXT5);
            gl.CompressedTexImage2D(target, GLint(image.level), format, GLsizei(image.width),
                                    GLsizei(image.height), 0, GLsizei(image.size), texels);
        }
    }
}
} // namespace

namespace Qe
{
void PVRReader(const FileHandle& file, Texture& texture, bool sRGB)
{
    if (!file.Valid())
        return;
    file.Seek(0);
    const size_t fileSize = file.GetSize();

    // The whole file once: archive entries are in memory already and are used in place.
    std::vector<uint8_t> copy;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
    if (!data)
    {
        copy.resize(fileSize);
        if (fileSize > 0 && !file.Read(reinterpret_cast<char*>(copy.data()), fileSize))
        {
            Refuse(file, "the file cannot be read");
            return;
        }
        data = copy.data();
    }

    Ve::Result<Pvr::Header> header = Pvr::ReadHeader(data, fileSize);
    if (!header)
    {
        Refuse(file, header.Reason());
        return;
    }
    texture.m_pixelFormat = header->pixelFormat;
    texture.m_channelLayout = header->channelLayout;
    texture.m_colourSpace = header->colourSpace;
    texture.m_height = header->height;
    texture.m_width = header->width;
    texture.m_mipCount = header->mipCount;

    Ve::Result<Pvr::Layout> layout = Pvr::Describe(*header, fileSize);
    if (!layout)
    {
        Refuse(file, layout.Reason());
        return;
    }
    texture.m_mipCount = layout->levels;
    texture.SetCubeMap(layout->cubeMap);
    file.Seek(Pvr::kHeaderSize + header->metadataSize);

    auto& gl = OpenGL::Get();
    texture.Bind(0);
    GLint unpackAlignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    Upload(*layout, data, sRGB);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);

    if (layout->cubeMap)
    {
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
    else
    {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         layout->levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Only the levels stored: a shorter chain would leave the texture incomplete.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(layout->levels) - 1);
    }
    texture.Unbind();
}
} // namespace Qe
