#include "qeframework/qescene/FxaaFilter.h"

#include "configsettings/ConfigManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderCache.h"

FxaaFilter::~FxaaFilter()
{
    m_quad.reset();
    m_enabled.clear();
    m_passes.clear();
}

void FxaaFilter::Init()
{
    m_quad.reset();
    m_passes.push_back(
        {ShaderCache::Instance().GetProgram("FxaaFilter.fs", "FxaaFilter.vs", ""), kFxaa});
    m_quad = std::make_unique<ScreenQuad>();
    m_quad->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
}

void FxaaFilter::UpdateEnabled()
{
    m_enabled[kFxaa] = ConfigManager::GetBoolVariable("FXAA");
}

bool FxaaFilter::IsAnyEnabled() const
{
    for (const auto& [kind, enabled] : m_enabled)
    {
        if (enabled)
            return true;
    }
    return false;
}

void FxaaFilter::Draw()
{
    auto& gl = OpenGL::Get();
    GLboolean depthWrites = GL_TRUE;
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    for (const Pass& pass : m_passes)
    {
        if (!m_enabled[pass.kind] || !m_quad)
            continue;
        pass.program->Use();
        if (pass.kind == kFxaa)
        {
            gl.Enable(GL_FRAMEBUFFER_SRGB);
            gl.DepthMask(GL_FALSE);
            auto set1i = [&](const char* name, int value)
            {
                const UniformInfo u = pass.program->GetUniform(name);
                if (u.location != -1)
                    gl.Uniform1i(u.location, value);
            };
            auto set1f = [&](const char* name, float value)
            {
                const UniformInfo u = pass.program->GetUniform(name);
                if (u.location != -1)
                    gl.Uniform1f(u.location, value);
            };
            set1i("u_filterTexture", 0);
            const UniformInfo inverse = pass.program->GetUniform("u_inverseFilterTextureSize");
            if (inverse.location != -1)
                gl.Uniform3f(inverse.location, 1.0f / m_textureSize.x, 1.0f / m_textureSize.y,
                             0.0f);
            set1f("u_fxaaSpanMax", 16.0f);
            set1f("u_fxaaReduceMin", 1.0f / 12.0f);
            set1f("u_fxaaReduceMul", 1.0f / 16.0f);
        }
        m_quad->Draw(pass.program);
        if (depthWrites)
            gl.DepthMask(GL_TRUE);
    }
}
