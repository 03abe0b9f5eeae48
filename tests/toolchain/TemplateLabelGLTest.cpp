// The two-line template labels of Oculus controllers, rendered for real from the shipped
// template and constants: where they lie, their per-hand caches, the picture, and the GL and
// text-engine state around a render.
#include "ToolchainFakes.h"
#include "capture/saveimage/SaveImage.h"
#include "configsettings/ConfigManager.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "support/ConfigSandbox.h"
#include "support/gl/EngineScene.h"
#include "support/gl/GLCallCounter.h"
#include "support/gl/ShippedText.h"
#include "toolchain/Tool.h"
#include "toolchain/toolfactory/ControllerButtonLabels.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
class TemplateLabelGLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_scene.Valid())
            GTEST_SKIP() << m_scene.Error();
        VeTest::AddGeneratedResources();
        VeTest::LoadShippedText();
        GUILoader::Instance().SetGuiFolder("Menus/");
        m_labels = std::make_unique<ControllerButtonLabels>(&m_host);
        m_labels->Load();
        m_host.vr.type = Qe::VR::OculusHeadset;
        m_host.selectorState = 3;
        for (auto* tool : {&m_primary, &m_secondary})
            tool->SetInfo("faceIcon.pvr", "Transform", "");
        m_primary.SetPrimary(true);
        m_right->SetIsRight(true);
        m_right->SetPosition(glm::vec3(0.1f, 1.1f, -0.2f));
        m_left->SetPosition(glm::vec3(-0.1f, 1.1f, -0.2f));
    }
    void TearDown() override
    {
        m_labels.reset();
        TextEngine::Instance().Free();
    }
    void Frame(const std::shared_ptr<VeTest::ScriptedController>& controller, Tool& tool)
    {
        m_host.renderer.Clear(false);
        m_labels->Update(controller, &tool);
    }
    glm::vec3 At(const VeTest::ScriptedController& c, const std::string& key, float dz) const
    {
        glm::vec4 o = m_labels->GetVectors().at(key);
        o.z += dz;
        return m_host.world.TransformPoint(c.GetPosition() + glm::vec3(c.GetOrientation() * o));
    }

    VeTest::EngineScene m_scene{32, 32};
    VeTest::ConfigSandbox m_config;
    VeTest::FakeToolchainHost m_host;
    std::unique_ptr<ControllerButtonLabels> m_labels;
    Tool m_primary{&m_host, "transformTool"};
    Tool m_secondary{&m_host, "transformTool"};
    std::shared_ptr<VeTest::ScriptedController> m_right =
        std::make_shared<VeTest::ScriptedController>("right");
    std::shared_ptr<VeTest::ScriptedController> m_left =
        std::make_shared<VeTest::ScriptedController>("left");
};

// Written for a person to look at when VE_TOOLCHAIN_PICTURES names a folder. GUI renders
// put their top row first, as the billboards sample them.
void KeepLabelPicture(const std::vector<uint8_t>& rgba, int w, int h, const char* name)
{
    const char* folder = std::getenv("VE_TOOLCHAIN_PICTURES");
    if (!folder)
        return;
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(w, h, 1));
    for (int y = 0; y < h; ++y)
    {
        uint8_t* row = picture.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < w; ++x)
        {
            // Over a dark blue ground, as on a controller.
            const uint8_t* p = &rgba[size_t(y * w + x) * 4];
            const float a = float(p[3]) / 255.0f;
            row[3 * x] = uint8_t(float(p[0]) * a + 20.0f * (1.0f - a));
            row[3 * x + 1] = uint8_t(float(p[1]) * a + 24.0f * (1.0f - a));
            row[3 * x + 2] = uint8_t(float(p[2]) * a + 60.0f * (1.0f - a));
        }
    }
    const std::vector<uint8_t> png = Raster2PNG(picture);
    std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

std::vector<uint8_t> TexturePixels(const Qe::TexturePtr& texture, int w, int h)
{
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    auto& gl = OpenGL::Get();
    texture->Bind(0);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    texture->Unbind();
    return rgba;
}

// The mean column of the texels with ink.
float InkColumn(const std::vector<uint8_t>& rgba, int w, int h)
{
    double sum = 0.0;
    double count = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rgba[size_t(y * w + x) * 4 + 3] > 128)
            {
                sum += x;
                count += 1.0;
            }
    return count > 0.0 ? float(sum / count) : -1.0f;
}
} // namespace

TEST_F(TemplateLabelGLTest, OculusControllersShowTheirLabelsAtTheCornersOfTheFile)
{
    Frame(m_right, m_primary);
    const auto& rounded = m_host.renderer.GetRoundedBillboards();
    // Menu, face, trigger and dial in both lines, and the OpenVR runtime's hold-to-talk menu
    // label; the grip's second line has no entry. Three corners each.
    ASSERT_EQ(rounded.size(), 7u * 3u);
    const auto& v = m_host.renderer.GetVertices();
    // The menu label first: bottom-left, bottom-right, top-left, shifted on the primary hand.
    const float shift = -0.001819f;
    EXPECT_LT(glm::distance(v[size_t(rounded[0].vertex)].position,
                            At(*m_right, "oculus_r_menu_offset_bl_0", shift)),
              1e-5f);
    EXPECT_LT(glm::distance(v[size_t(rounded[1].vertex)].position,
                            At(*m_right, "oculus_r_menu_offset_br_0", shift)),
              1e-5f);
    EXPECT_LT(glm::distance(v[size_t(rounded[2].vertex)].position,
                            At(*m_right, "oculus_r_menu_offset_tl_0", shift)),
              1e-5f);
    EXPECT_EQ(rounded[0].rectangle, glm::ivec4(400, 88, 0, 0));
    EXPECT_EQ(m_labels->GetCache(true).size(), 7u);
    // Icons: the menu and the face button (no microphone on the OpenVR runtime).
    EXPECT_EQ(m_host.renderer.GetAlphaBillboards().size(), 2u * 3u);

    // The secondary hand without a tracing scene is not shifted, and on the Oculus runtime
    // it has the microphone's label and icon.
    m_host.selectorState = 2;
    Frame(m_left, m_secondary);
    const auto& left = m_host.renderer.GetRoundedBillboards();
    ASSERT_EQ(left.size(), 7u * 3u);
    EXPECT_LT(glm::distance(m_host.renderer.GetVertices()[size_t(left[0].vertex)].position,
                            At(*m_left, "oculus_l_menu_offset_bl_0", 0.0f)),
              1e-5f);
    EXPECT_EQ(m_labels->GetCache(false).count("_mic00"), 1u);
    EXPECT_EQ(m_host.renderer.GetAlphaBillboards().size(), 3u * 3u);
}

TEST_F(TemplateLabelGLTest, CachedLabelsStayUntilTheirHandsToolChanges)
{
    Frame(m_right, m_primary);
    Frame(m_left, m_secondary);
    std::vector<Qe::TexturePtr> first;
    for (const auto& record : m_host.renderer.GetRoundedBillboards())
        first.push_back(record.texture);
    const Qe::TexturePtr trigger = m_labels->GetCache(true).at("_trigger00");
    {
        // After each tool's first frame, no texture is made: labels and icons are held.
        VeTest::GLCallCounter calls;
        Frame(m_right, m_primary);
        Frame(m_left, m_secondary);
        EXPECT_EQ(calls.Count("glGenTextures"), 0);
        EXPECT_EQ(calls.Count("glBindFramebuffer"), 0);
    }
    EXPECT_EQ(m_labels->GetCache(true).at("_trigger00"), trigger);
    // Another tool in the secondary hand empties that hand's cache only, also on a frame
    // that shows no labels.
    Tool other(&m_host, "CutplaneTool");
    ConfigManager::SetBoolVariable("showButtonLabels", false);
    Frame(m_left, other);
    EXPECT_TRUE(m_labels->GetCache(false).empty());
    EXPECT_EQ(m_labels->GetCache(true).size(), 7u);
    ConfigManager::SetBoolVariable("showButtonLabels", true);
    Frame(m_left, m_secondary);
    ASSERT_EQ(m_host.renderer.GetRoundedBillboards().size(), first.size());
    EXPECT_NE(m_host.renderer.GetRoundedBillboards()[0].texture, first[0]);
}

TEST_F(TemplateLabelGLTest, ALabelShowsItsTwoLinesOnItsSide)
{
    const int w = ControllerButtonLabels::kLabelWidth;
    const int h = ControllerButtonLabels::kLabelHeight;
    Qe::TexturePtr left = m_labels->RenderTemplateLabel("Pull", "Grab and move", true);
    Qe::TexturePtr right = m_labels->RenderTemplateLabel("Pull", "Grab and move", false);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    const std::vector<uint8_t> l = TexturePixels(left, w, h);
    const std::vector<uint8_t> r = TexturePixels(right, w, h);
    KeepLabelPicture(l, w, h, "templateLabelLeft");
    KeepLabelPicture(r, w, h, "templateLabelRight");
    // Ink on the left third for a left-anchored label, on the right third otherwise.
    EXPECT_GT(InkColumn(l, w, h), 0.0f);
    EXPECT_LT(InkColumn(l, w, h), w / 3.0f);
    EXPECT_GT(InkColumn(r, w, h), 2.0f * w / 3.0f);
    // Two lines: ink above and below the middle row (the action on top: the first rows).
    int upper = 0;
    int lower = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (l[size_t(y * w + x) * 4 + 3] > 128)
                (y < h / 2 ? upper : lower) += 1;
    EXPECT_GT(upper, 20);
    EXPECT_GT(lower, 20);
}

TEST_F(TemplateLabelGLTest, ARenderLeavesTheGLAndTextStateAsItFoundIt)
{
    auto& gl = OpenGL::Get();
    TextEngine& text = TextEngine::Instance();
    Qe::TexturePtr bound = VeTest::QuadrantTexture();
    // A state unlike the render's own.
    gl.Enable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.BlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    gl.BlendFuncSeparate(GL_ONE, GL_DST_COLOR, GL_ZERO, GL_SRC_ALPHA);
    gl.Viewport(1, 2, 13, 17);
    gl.ClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    m_scene.Bind();
    gl.Viewport(1, 2, 13, 17);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, bound->GetId());
    gl.ActiveTexture(GL_TEXTURE3);
    Qe::Shader* program = ShaderCache::Instance().GetProgram("Sprite.fs", "Sprite.vs");
    program->Use();
    text.SetDPI(96, 96);
    text.SetViewportSize(glm::ivec2(640, 480));

    struct State
    {
        GLint ints[16] = {};
        GLfloat clear[4] = {};
        GLboolean cull = 0;
        GLboolean blend = 0;
        glm::ivec2 dpi{0};
        glm::ivec2 textViewport{0};
        bool operator==(const State& o) const
        {
            return std::equal(std::begin(ints), std::end(ints), std::begin(o.ints)) &&
                   std::equal(std::begin(clear), std::end(clear), std::begin(o.clear)) &&
                   cull == o.cull && blend == o.blend && dpi == o.dpi &&
                   textViewport == o.textViewport;
        }
    };
    const auto query = [&]
    {
        State s;
        const GLenum names[] = {GL_BLEND_EQUATION_RGB,
                                GL_BLEND_EQUATION_ALPHA,
                                GL_BLEND_SRC_RGB,
                                GL_BLEND_DST_RGB,
                                GL_BLEND_SRC_ALPHA,
                                GL_BLEND_DST_ALPHA,
                                GL_DRAW_FRAMEBUFFER_BINDING,
                                GL_READ_FRAMEBUFFER_BINDING,
                                GL_ACTIVE_TEXTURE,
                                GL_CURRENT_PROGRAM};
        for (size_t i = 0; i < std::size(names); ++i)
            gl.GetIntegerv(names[i], &s.ints[i]);
        gl.GetIntegerv(GL_VIEWPORT, &s.ints[10]);
        GLint active = 0;
        gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &s.ints[14]);
        gl.ActiveTexture(GLenum(active));
        gl.GetFloatv(GL_COLOR_CLEAR_VALUE, s.clear);
        s.cull = gl.IsEnabled(GL_CULL_FACE);
        s.blend = gl.IsEnabled(GL_BLEND);
        s.dpi = text.GetDPI();
        s.textViewport = text.GetViewportSize();
        return s;
    };
    const State before = query();
    ASSERT_NE(m_labels->RenderTemplateLabel("Hold", "Voice Command", false), nullptr);
    EXPECT_TRUE(query() == before);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    // The shader's record of the current program still leads to a real bind.
    program->Use();
    GLint current = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, program->GetProgramId());
}
