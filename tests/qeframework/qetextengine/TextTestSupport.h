#pragma once
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/FontStyleFile.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace VeTest
{
// The fonts the build copies from the system's packages, found as resources "fonts/...".
inline void AddFontResources()
{
    static const bool added = []
    {
        Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_GENERATED_DATA_DIR));
        return true;
    }();
    (void)added;
}

// A GL target, the engine's fonts and styles from data/fonts/fonts.xml and the text program;
// the text engine is freed afterwards (its atlas belongs to this test's context).
class TextFixture : public ::testing::Test
{
protected:
    void SetUp() override { Start(128, 64); }
    void TearDown() override
    {
        TextEngine::Instance().Free();
        m_scene.reset();
    }

    void Start(int width, int height)
    {
        AddFontResources();
        m_scene = std::make_unique<EngineScene>(width, height);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        TextEngine& engine = TextEngine::Instance();
        engine.Free();
        LoadFontStyleFile(engine);
        engine.SetShader(ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
        engine.SetDPI(72, 72);
        engine.SetViewportSize({width, height});
        auto& gl = OpenGL::Get();
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Disable(GL_DEPTH_TEST);
    }

    TextEngine& Engine() { return TextEngine::Instance(); }
    int32_t Style(const char* name) { return Engine().GetFontStyle(name); }

    std::unique_ptr<EngineScene> m_scene;
};
} // namespace VeTest
