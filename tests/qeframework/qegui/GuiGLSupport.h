#pragma once
#include "GuiTestSupport.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"
#include "support/gl/ShippedText.h"

#include <filesystem>
#include <memory>

namespace VeTest
{
// A 200 x 100 target showing the test GUI space (x -2..2, y -1..1), the engine's fonts and
// text program, and the GUI documents of data/Menus with their colour variables.
class GuiGLFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool fonts = []
        {
            Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_GENERATED_DATA_DIR));
            return true;
        }();
        (void)fonts;
        m_scene = std::make_unique<EngineScene>(200, 100);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        VeTest::LoadShippedText();
        TextEngine& text = TextEngine::Instance();
        text.SetDPI(72, 72);
        text.SetViewportSize({200, 100});
        GUILoader::Instance().SetGuiFolder("Menus/");
        auto& gl = OpenGL::Get();
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl.Disable(GL_DEPTH_TEST);
    }
    void TearDown() override
    {
        TextEngine::Instance().Free();
        m_scene.reset();
    }

    // The GUI projection of the test space: x / (H·A), y / H.
    static glm::mat4 Projection()
    {
        glm::mat4 m(1.0f);
        m[0][0] = 0.5f;
        return m;
    }
    void LayoutAndDraw(GuiElement& root, float dt = 0.016f)
    {
        root.Layout(TestViewport(), dt, true);
        root.Draw(Projection(), true);
        TextEngine::Instance().Flush();
    }
    // The pixel at a GUI point (y up).
    RGBA8 PixelAt(float x, float y)
    {
        const int px = int((x + 2.0f) / 4.0f * 200.0f);
        const int py = int((y + 1.0f) / 2.0f * 100.0f);
        return m_scene->Pixel(px, py);
    }

    std::unique_ptr<EngineScene> m_scene;
};
} // namespace VeTest
