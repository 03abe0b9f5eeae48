#include "foundation/voxels/renderschemes/detail/PaletteImages.h"

#include "qeframework/qecrypto/SHA256.h"
#include "qeframework/qegl/OpenGL.h"

#include <cstring>
#include <png.h>

namespace PaletteImages
{
bool IsUsableSize(uint64_t width, uint64_t height)
{
    return width >= 1 && height >= 1 && width <= k_maxSide && height <= k_maxSide &&
           width * height <= k_maxTexels;
}

Ve::Result<Image> ReadPng(const std::filesystem::path& path)
{
    png_image png;
    std::memset(&png, 0, sizeof(png));
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return Ve::Result<Image>::Error(png.message[0] ? png.message : "not a PNG file");
    if (!IsUsableSize(png.width, png.height))
    {
        png_image_free(&png);
        return Ve::Result<Image>::Error("the image is too large for a palette");
    }
    Image image;
    image.width = png.width;
    image.height = png.height;
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.channels = alpha ? 4 : 3;
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    image.pixels.resize(size_t(image.width) * image.height * size_t(image.channels));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
    {
        const std::string reason = png.message[0] ? png.message : "damaged PNG data";
        png_image_free(&png);
        return Ve::Result<Image>::Error(reason);
    }
    return image;
}

Qe::TexturePtr Upload(const Image& image)
{
    auto& gl = OpenGL::Get();
    Qe::TexturePtr texture = Qe::Texture::Create();
    texture->Bind(0);
    GLint alignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool rgba = image.channels == 4;
    gl.TexImage2D(GL_TEXTURE_2D, 0, rgba ? GL_RGBA8 : GL_RGB8, GLsizei(image.width),
                  GLsizei(image.height), 0, rgba ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                  image.pixels.data());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->Unbind();
    texture->m_width = image.width;
    texture->m_height = image.height;
    return texture;
}

Raster ToRaster(const Image& image)
{
    Raster raster = Raster::ConstructEmpty(image.channels == 4 ? Raster::RGBA8 : Raster::RGB8,
                                           glm::ivec3(image.width, image.height, 1));
    const size_t row = size_t(image.width) * size_t(image.channels);
    for (uint32_t y = 0; y < image.height; ++y)
        std::memcpy(raster.GetScanLinePtr(int(y), 0, true), &image.pixels[y * row], row);
    return raster;
}

Raster ReadBack(const Qe::TexturePtr& texture)
{
    if (!texture || !IsUsableSize(texture->m_width, texture->m_height))
        return Raster();
    auto& gl = OpenGL::Get();
    Raster raster = Raster::ConstructEmpty(
        Raster::RGBA8, glm::ivec3(int(texture->m_width), int(texture->m_height), 1));
    texture->Bind(0);
    GLint alignment = 4;
    gl.GetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, raster.GetData());
    gl.PixelStorei(GL_PACK_ALIGNMENT, alignment);
    texture->Unbind();
    return raster;
}

std::string Id(const void* pixels, size_t bytes)
{
    return sha256(pixels, bytes);
}
} // namespace PaletteImages
