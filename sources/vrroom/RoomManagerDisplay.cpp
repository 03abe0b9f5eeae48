// The TV's picture (text lines, rasters, slides, a video's frames), the passthrough copy
// of it and the host's progress bar.
#include "generated/support/CSharpCallback.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "vrroom/RoomManager.h"
#include "vrroom/RoomServices.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace
{
// R8 as grey RGB8; RGB8 and RGBA8 as they are; any other type is not shown.
bool PrepareForUpload(Raster& raster, GLenum& format)
{
    const glm::ivec3 size = raster.GetSize();
    if (!raster.Valid() || size.x <= 0 || size.y <= 0)
        return false;
    switch (raster.GetDataType())
    {
    case Raster::R8:
    {
        Raster rgb = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(size.x, size.y, 1));
        const uint8_t* grey = raster.GetData();
        uint8_t* out = rgb.GetData();
        const size_t count = size_t(size.x) * size_t(size.y);
        for (size_t i = 0; i < count; ++i)
            out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = grey[i];
        raster = rgb;
        format = GL_RGB;
        return true;
    }
    case Raster::RGB8:
        format = GL_RGB;
        return true;
    case Raster::RGBA8:
        format = GL_RGBA;
        return true;
    default:
        return false;
    }
}
} // namespace

void RoomManager::SetTVFullyLit(bool fullyLit)
{
    for (SceneNode* node : m_tvNodes)
        if (!node->m_renderProxies.empty())
            node->m_renderProxies.front().SetFullyLit(fullyLit);
}

void RoomManager::GiveTVTheDisplay()
{
    if (!m_displayBuffer)
        return;
    for (SceneNode* node : m_tvNodes)
    {
        if (node->m_renderProxies.empty())
            continue;
        if (const MaterialPtr& material = node->m_renderProxies.front().GetMaterial())
        {
            if (material->m_textures.empty())
                material->m_textures.push_back(m_displayBuffer->GetColorTexture());
            else
                material->m_textures[0] = m_displayBuffer->GetColorTexture();
        }
    }
}

void RoomManager::DisplayRaster(Raster raster, bool keep)
{
    GLenum format = GL_RGB;
    if (!PrepareForUpload(raster, format))
    {
        VE_LOG_WARNING("The TV shows 8-bit grey, RGB or RGBA pictures only.");
        return;
    }
    const glm::ivec3 size = raster.GetSize();
    if (m_displayBuffer)
    {
        m_displayBuffer->Resize(size.x, size.y);
        auto& gl = OpenGL::Get();
        const Qe::TexturePtr& texture = m_displayBuffer->GetColorTexture();
        texture->Bind(0);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, format, GL_UNSIGNED_BYTE,
                         raster.GetData());
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        texture->Unbind();
        GiveTVTheDisplay();
        SetTVFullyLit(true);
    }
    m_displayWidth = size.x;
    m_displayHeight = size.y;
    m_displayState = 1;
    m_shownRaster = raster;
    if (keep)
        m_lastRaster = raster;
}

void RoomManager::DisplaySlideRaster()
{
    if (m_lastRaster.Valid() && m_displayState == 1)
        DisplayRaster(m_lastRaster, false);
}

void RoomManager::DisplayOffscreenCapture(Raster raster, float progress)
{
    RoomManager* room = m_services && m_services->GetRoom() ? m_services->GetRoom() : this;
    if (!room->HasProgressBar())
        room->OpenProgressBar("Video Rendering");
    room->UpdateProgressBar(progress);
    if (room != this)
        UpdateProgressBar(progress);
    const int state = m_displayState;
    DisplayRaster(std::move(raster), false);
    m_displayState = state;
    if (state == 0)
        SetTVFullyLit(false);
}

void RoomManager::SetDisplayState(int state)
{
    m_displayState = state;
    if (state == 0)
    {
        SetTVFullyLit(false);
        m_shownRaster = Raster();
    }
}

void RoomManager::ClearFrameBuffer()
{
    if (!m_displayBuffer)
        return;
    auto& gl = OpenGL::Get();
    m_displayBuffer->Bind();
    gl.ClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_displayBuffer->Unbind();
}

void RoomManager::UpdateDisplayContent()
{
    if (!m_displayBuffer)
        return;
    auto& gl = OpenGL::Get();
    m_displayBuffer->Bind();
    gl.ClearColor(m_clearColor.r, m_clearColor.g, m_clearColor.b, m_clearColor.a);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Disable(GL_DEPTH_TEST);
    gl.Viewport(0, 0, 640, 420);
    TextEngine& text = TextEngine::Instance();
    text.SetDPI(72, 72);
    text.SetViewportSize(glm::ivec2(640, 420));
    if (!m_textLines.empty())
        text.DrawText(m_textLines, glm::ivec4(255, 255, 255, 255), m_fontStyle,
                      glm::vec2(30.0f, 10.0f));
    text.Flush();
    m_displayBuffer->Unbind();
    GiveTVTheDisplay();
}

void RoomManager::PushTextline(const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    m_textLines += '\n';
    m_textLines += line;
}

std::vector<std::string> RoomManager::GetDisplayedLines() const
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < m_shownText.size())
    {
        // Every line follows a line feed.
        const size_t begin = start + 1;
        size_t end = m_shownText.find('\n', begin);
        if (end == std::string::npos)
            end = m_shownText.size();
        lines.push_back(m_shownText.substr(begin, end - begin));
        start = end;
    }
    return lines;
}

void RoomManager::ShowPassthroughTV()
{
    GeometryRenderer* renderer = m_services ? m_services->GetGeometryRenderer() : nullptr;
    if (!renderer || !m_displayBuffer)
        return;
    const glm::ivec4 white(255, 255, 255, 255);
    renderer->AddVertex(glm::vec3(-0.16f, -0.5f, 0.72584f), 0.01f, white);
    renderer->AddVertex(glm::vec3(0.16f, -0.5f, 0.72584f), 0.01f, white);
    renderer->AddVertex(glm::vec3(-0.16f, -0.38f, 0.88f), 0.01f, white);
    int width = 0, height = 0;
    m_displayBuffer->GetSize(width, height);
    renderer->SetBillboardTexture(m_displayBuffer->GetColorTexture(), glm::ivec2(width, height),
                                  glm::ivec2(width / 2, height / 2));
    renderer->EmitPlaneBillboards();
}

void RoomManager::OpenProgressBar(std::string title)
{
    if (!m_progressBarCallback)
        return;
    m_hasProgressBar = true;
    m_progressTitle = title;
    if (m_services)
        m_services->ShowProgressBar(true);
    m_progressBarCallback->PerformVoidCallbackStringArg(title);
}

void RoomManager::UpdateProgressBar(float fraction)
{
    if (!m_updateProgressBarCallback || !std::isfinite(fraction) || fraction >= 1.0f)
        return;
    m_updateProgressBarCallback->PerformVoidCallbackFloatArg(fraction * 100.0f);
    if (m_services)
        m_services->SetProgress(fraction);
}

void RoomManager::CloseProgressBar()
{
    if (!m_closeProgressBarCallback)
        return;
    m_closeProgressBarCallback->PerformVoidCallback();
    m_hasProgressBar = false;
    if (m_services)
        m_services->ShowProgressBar(false);
}
