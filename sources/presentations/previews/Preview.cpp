#include "presentations/previews/Preview.h"

#include "qeframework/qegl/OpenGL.h"

#include <string>

Preview::~Preview() = default;

void Preview::Update()
{
    if (m_isShown && m_needsRefresh)
        Refresh();
}

Ve::Status Preview::UploadPicture(const Raster& picture)
{
    GLint internalFormat = 0;
    GLenum format = 0;
    switch (picture.GetDataType())
    {
    case Raster::R8:
        internalFormat = GL_R8;
        format = GL_RED;
        break;
    case Raster::RGB8:
        internalFormat = GL_SRGB8;
        format = GL_RGB;
        break;
    case Raster::RGBA8:
        internalFormat = GL_SRGB8_ALPHA8;
        format = GL_RGBA;
        break;
    default:
        // Wider and float samples would need their own data types; thumbnails are 8-bit.
        return Ve::Status::Error("a thumbnail of data type " +
                                 std::to_string(int(picture.GetDataType())) +
                                 " is not an 8-bit picture of 1, 3 or 4 channels");
    }
    const glm::ivec3 size = picture.GetSize();
    if (!picture.Valid() || size.x <= 0 || size.y <= 0)
        return Ve::Status::Error("the thumbnail holds no picture");
    auto& gl = OpenGL::Get();
    // The raster's rows are padded to 4 bytes, as GL reads them by default.
    gl.TexImage2D(GL_TEXTURE_2D, 0, internalFormat, size.x, size.y, 0, format, GL_UNSIGNED_BYTE,
                  picture.GetData());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    return Ve::Status::Ok();
}
