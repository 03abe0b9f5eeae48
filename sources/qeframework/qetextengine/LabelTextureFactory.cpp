#include "qeframework/qetextengine/LabelTextureFactory.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetextengine/TextEngine.h"

void LabelTextureFactory::Init()
{
    m_renderTarget.Init(128, 128, false, false, true, false);
    OpenGL::Get().BindFramebuffer(GL_FRAMEBUFFER, 0);
}

Qe::TexturePtr LabelTextureFactory::GetLabelTexture(const std::string& text,
                                                    const glm::vec4& textColor,
                                                    const glm::vec4& backgroundColor,
                                                    int32_t fontStyle, const glm::ivec2* size,
                                                    bool localCodePage)
{
    if (auto found = m_cache.find(text); found != m_cache.end())
        return found->second;
    // A texture needs pixels and GL refuses sizes beyond its limit: refuse them here, with
    // the text, rather than hand out a texture without an image.
    GLint maxSize = 0;
    OpenGL::Get().GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (!size || size->x <= 0 || size->y <= 0 || size->x > maxSize || size->y > maxSize)
    {
        VE_LOG_ERROR("LabelTextureFactory: label \"%s\" asks for a texture of %d x %d pixels",
                     text.c_str(), size ? size->x : 0, size ? size->y : 0);
        return nullptr;
    }
    if (m_renderTarget.GetFramebuffer() == ~0u)
        Init();
    Qe::TexturePtr texture =
        Render(text, textColor, backgroundColor, fontStyle, *size, localCodePage);
    const auto inserted = m_cache.emplace(text, texture).first;
    m_order.push_back(inserted);
    if (m_cache.size() > kCapacity)
    {
        m_cache.erase(m_order.front());
        m_order.pop_front();
    }
    return texture;
}

Qe::TexturePtr LabelTextureFactory::Render(const std::string& text, const glm::vec4& textColor,
                                           const glm::vec4& backgroundColor, int32_t fontStyle,
                                           const glm::ivec2& size, bool localCodePage)
{
    auto& gl = OpenGL::Get();
    Qe::TexturePtr texture = Qe::Texture::Create();
    texture->Bind(0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture->Unbind();
    texture->m_width = uint32_t(size.x);
    texture->m_height = uint32_t(size.y);

    m_renderTarget.SetColorTexture(texture);
    m_renderTarget.Bind();
    gl.ClearColor(backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a);
    gl.ClearDepth(1.0);
    gl.ClearStencil(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Disable(GL_DEPTH_TEST);
    gl.Viewport(0, 0, size.x, size.y);

    TextEngine& engine = TextEngine::Instance();
    engine.SetDPI(72, 72);
    engine.SetViewportSize(size);
    engine.DrawText(text, glm::ivec4(textColor), fontStyle,
                    glm::vec2(float(size.x / 2), float(size.y / 2)),
                    TextEngine::HCENTER | TextEngine::VCENTER, localCodePage);
    engine.Flush();
    m_renderTarget.Unbind();
    return texture;
}
