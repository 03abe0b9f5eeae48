#pragma once
// Header-only: included by tests of the scene framework, which link its modules.
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/TextureManager.h"
#include "support/ProjectPaths.h"
#include "support/gl/GLDraw.h"
#include "support/gl/HeadlessGLContext.h"

#include <filesystem>
#include <string>
#include <vector>

namespace VeTest
{
// A camera at the origin looking down -z through a square 90-degree frustum: a point on
// the plane z = -1 lands at normalised device coordinates equal to its x and y.
inline Qe::Camera FrontCamera(float farDistance = 100.0f)
{
    Qe::Camera camera;
    camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.SetPosition(glm::vec3(0.0f));
    camera.LookAt(glm::vec3(0.0f, 0.0f, -1.0f));
    camera.SetPerspective(90.0f, 1.0f);
    camera.SetClipPlanes(0.1f, farDistance);
    camera.UpdateProjectionMatrix();
    return camera;
}

// A 2 x 2 texture, nearest-sampled: red at texel (0, 0), green at (1, 0), blue at (0, 1),
// white at (1, 1), every texel of the given alpha.
inline Qe::TexturePtr QuadrantTexture(uint8_t alpha = 255)
{
    const uint8_t texels[16] = {255, 0, 0,   alpha, 0,   255, 0,   alpha,
                                0,   0, 255, alpha, 255, 255, 255, alpha};
    Qe::TexturePtr texture = Qe::Texture::Create();
    auto& gl = OpenGL::Get();
    texture->Bind(0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    texture->Unbind();
    texture->m_width = texture->m_height = 2;
    return texture;
}

// Adds the folder of what the build authors (fonts, models, textures; tools/authordata) to
// the resource search path, once per process.
inline void AddGeneratedResources()
{
    static const bool added = []
    {
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_GENERATED_DATA_DIR));
        return true;
    }();
    (void)added;
}

// The engine's own GL set-up for one test: an OpenGL 4.5 compatibility context, a small
// RGBA8 target with depth bound and cleared, the source tree's data/ as the resource
// folder (shaders/, Textures/, Materials.xml) and the process-wide caches emptied (their
// GL objects belong to earlier contexts).
class EngineScene
{
public:
    explicit EngineScene(int width = 64, int height = 64)
        : m_context(HeadlessGLContext::Profile::Compatibility45), m_width(width), m_height(height)
    {
        static const bool registered = []
        {
            Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_PROJECT_DIR) / "data");
            return true;
        }();
        (void)registered;
        ShaderCache::Instance().Clear();
        ShaderCache::Instance().SetPath("shaders/");
        TextureManager::Instance().SetPath("Textures/");
        MaterialRegistry::Instance().Reset();
        Qe::Shader::ResetCurrentProgram();
        if (!m_context.Valid())
            return;
        m_fbo.Init(width, height, true, false, true, false);
        Bind();
        Clear(0.0f, 0.0f, 0.0f, 1.0f);
    }
    ~EngineScene()
    {
        ShaderCache::Instance().Clear();
        Qe::Shader::ResetCurrentProgram();
    }

    bool Valid() const { return m_context.Valid(); }
    const std::string& Error() const { return m_context.Error(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Qe::FBO& Target() { return m_fbo; }

    void Bind()
    {
        m_fbo.Bind();
        OpenGL::Get().Viewport(0, 0, m_width, m_height);
    }
    void Clear(float r, float g, float b, float a)
    {
        auto& gl = OpenGL::Get();
        gl.ClearColor(r, g, b, a);
        gl.ClearDepth(1.0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    RGBA8 Pixel(int x, int y)
    {
        m_fbo.BindForRead();
        return ReadPixel(x, y);
    }
    std::vector<RGBA8> Pixels()
    {
        m_fbo.BindForRead();
        return ReadPixels(0, 0, m_width, m_height);
    }

private:
    HeadlessGLContext m_context;
    Qe::FBO m_fbo;
    int m_width;
    int m_height;
};
} // namespace VeTest
