#include "toolchain/tools/toolshared/TabletScreen.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"

TabletScreen::TabletScreen() = default;
TabletScreen::~TabletScreen() = default;

void TabletScreen::Init()
{
    if (!OpenGL::Get().IsLoaded())
        return;
    if (!m_target)
    {
        m_target = std::make_unique<Qe::FBO>();
        m_target->Init(kWidth, kHeight, false, true, false, false);
    }
    m_shader = ShaderCache::Instance().GetProgram("TabletScreenShader.fs", "TabletScreenShader.vs");
}

void TabletScreen::Begin()
{
    if (!m_target)
        return;
    auto& gl = OpenGL::Get();
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_savedFramebuffer);
    gl.GetIntegerv(GL_VIEWPORT, m_savedViewport);
    TextEngine& text = TextEngine::Instance();
    m_savedDpi = text.GetDPI();
    m_savedTextViewport = text.GetViewportSize();
    m_target->Bind();
    gl.Viewport(0, 0, kWidth, kHeight);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    text.SetDPI(72, 72);
    text.SetViewportSize(glm::ivec2(kWidth, kHeight));
    m_begun = true;
}

void TabletScreen::DrawText(const std::string& text, const glm::vec2& position,
                            const std::string& style, const glm::ivec4& color, int32_t alignment,
                            bool localCodePage)
{
    if (!m_begun)
        return;
    TextEngine& engine = TextEngine::Instance();
    engine.DrawText(text, color, engine.GetFontStyle(style), position, alignment, localCodePage);
}

void TabletScreen::End()
{
    if (!m_begun)
        return;
    m_begun = false;
    TextEngine& text = TextEngine::Instance();
    text.Flush();
    m_target->Unbind();
    auto& gl = OpenGL::Get();
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_savedFramebuffer));
    gl.Viewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    text.SetDPI(m_savedDpi.x, m_savedDpi.y);
    if (m_savedTextViewport != glm::ivec2(0))
        text.SetViewportSize(m_savedTextViewport);
}

void TabletScreen::DrawOnNode(SceneNode* display, const Qe::Camera* camera)
{
    if (!display || !m_target || !m_shader || !camera)
        return;
    if (Qe::Shader::GetCurrentProgram() != m_shader->GetProgramId())
        m_shader->Use();
    if (m_shader->u_texture.location != -1)
        OpenGL::Get().Uniform1i(m_shader->u_texture.location, 0);
    m_target->BindColorTexture(0);
    RenderQueue queue;
    display->m_visible = true;
    queue.Add(display);
    queue.DrawWithShader(camera, m_shader, true);
    display->m_visible = false;
}
