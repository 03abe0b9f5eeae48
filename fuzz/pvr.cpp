// PVR textures as the texture manager loads them: the header, the metadata skip, the
// layout of every level and face, and their upload. The GL table is filled with
// stand-ins for the calls the loader makes; the two upload calls read every byte
// they are handed, as a driver does, so that an image reaching past the file shows.
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/PVRReader.h"
#include "qeframework/qetexture/Texture.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
volatile uint8_t g_sink = 0;

void ReadBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = uint8_t(sum + bytes[i]);
    g_sink = sum;
}

void APIENTRY GenTextures(GLsizei n, GLuint* textures)
{
    for (GLsizei i = 0; i < n; ++i)
        textures[i] = GLuint(i + 1);
}
GLboolean APIENTRY IsTexture(GLuint)
{
    return GL_TRUE;
}
void APIENTRY DeleteTextures(GLsizei, const GLuint*) {}
void APIENTRY ActiveTexture(GLenum) {}
void APIENTRY BindTexture(GLenum, GLuint) {}
void APIENTRY GetIntegerv(GLenum, GLint* value)
{
    *value = 4;
}
void APIENTRY PixelStorei(GLenum, GLint) {}
void APIENTRY TexParameteri(GLenum, GLenum, GLint) {}
void APIENTRY TexImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum, GLenum,
                         const void* pixels)
{
    // RGBA, one byte each, rows packed (the loader sets an unpack alignment of 1).
    if (width > 0 && height > 0)
        ReadBytes(pixels, size_t(width) * size_t(height) * 4);
}
void APIENTRY CompressedTexImage2D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint,
                                   GLsizei imageSize, const void* data)
{
    if (imageSize > 0)
        ReadBytes(data, size_t(imageSize));
}

OpenGL::Proc Lookup(const char* name)
{
    const std::string n = name;
#define VE_FUZZ_GL(function)                                                                       \
    if (n == "gl" #function)                                                                       \
        return reinterpret_cast<OpenGL::Proc>(&function);
    VE_FUZZ_GL(GenTextures)
    VE_FUZZ_GL(IsTexture)
    VE_FUZZ_GL(DeleteTextures)
    VE_FUZZ_GL(ActiveTexture)
    VE_FUZZ_GL(BindTexture)
    VE_FUZZ_GL(GetIntegerv)
    VE_FUZZ_GL(PixelStorei)
    VE_FUZZ_GL(TexParameteri)
    VE_FUZZ_GL(TexImage2D)
    VE_FUZZ_GL(CompressedTexImage2D)
#undef VE_FUZZ_GL
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    OpenGL::Get().Load(&Lookup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An archive entry: in memory, read in place.
    const Qe::FileHandle file(std::make_unique<Qe::MemoryFile>(data, size), "Textures/fuzz.pvr");
    Qe::TexturePtr texture = Qe::Texture::Create();
    Qe::PVRReader(file, *texture, false);
    return 0;
}
