#include "virtualdisplay/Teleprompter.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/TeleprompterScriptLibrary.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qetexture/Texture.h"
#include "virtualdisplay/TeleprompterServices.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <utf8.h>

namespace
{
constexpr int kDpi = 144;
constexpr int kWrapWidth = 580;
// The list's content length in pixels against the document's units (two a target height).
constexpr float kLimitScale = 0.005f;
constexpr float kLimitFactor = 0.99865615f;
constexpr float kLimitOffset = 1.8553454f;
// DejaVu Sans: 0.236 em below the baseline of its 1.164 em from ascender to descender.
constexpr float kDescentShare = 0.236f / 1.164f;

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}
} // namespace

Teleprompter::Teleprompter(TeleprompterServices* services)
    : m_services(services), m_renderTarget(std::make_unique<Qe::FBO>())
{
}

Teleprompter::~Teleprompter()
{
    ConfigManager::SetVec3Variable("teleprompterPosition", m_position);
    ConfigManager::SaveConfig();
    if (ConfigManager::m_variableChangedCallback)
        ConfigManager::m_variableChangedCallback();
    delete m_gui;
    m_renderTarget.reset();
    m_texture.reset();
}

const char* Teleprompter::FontStyleName(int32_t size)
{
    static const char* const kStyles[] = {"Large", "Medium",  "Regular",
                                          "Small", "Smaller", "Smallest"};
    return kStyles[std::clamp(size, 0, 5)];
}

float Teleprompter::SingleScriptHeight(float textHeight, float descent)
{
    return std::min(descent * 0.5f + textHeight, float(kMaxTargetHeight));
}

std::string Teleprompter::CleanText(const std::string& text)
{
    // The process locale is never switched: the text stays UTF-8, a byte that is not
    // replaced by U+FFFD instead of dropping the script.
    const std::string cut = text.size() > kMaxScriptBytes ? text.substr(0, kMaxScriptBytes) : text;
    std::string valid;
    valid.reserve(cut.size());
    utf8::replace_invalid(cut.begin(), cut.end(), std::back_inserter(valid));
    // Scripts are plain text: their line ends are the text engine's line breaks.
    std::string shown;
    shown.reserve(valid.size());
    for (size_t i = 0; i < valid.size(); ++i)
    {
        if (valid[i] == '\r')
        {
            if (i + 1 < valid.size() && valid[i + 1] == '\n')
                ++i;
            shown += "<n>";
        }
        else if (valid[i] == '\n')
            shown += "<n>";
        else
            shown += valid[i];
    }
    return shown;
}

void Teleprompter::Init()
{
    m_gui = GUILoader::Instance().LoadDOC("Teleprompter.xml");
    m_renderTarget->Init(kWidth, kHeight, false, true, false, true);
    m_position = ConfigManager::GetVec3Variable("teleprompterPosition");
    m_scrollSpeed = ConfigManager::GetFloatVariable("scrollSpeed");
    m_singleScript = ConfigManager::GetBoolVariable("SingleScript");
    const std::vector<std::string> names = GetScriptNames();
    if (!names.empty())
        SetText(names.front());
    else
    {
        LayoutText(kPlaceholder);
        m_scriptName.clear();
    }
}

std::vector<std::string> Teleprompter::GetScriptNames() const
{
    std::vector<std::string> names;
    const TeleprompterScriptLibrary* library =
        m_services ? m_services->GetScriptLibrary() : nullptr;
    if (library)
        for (const std::wstring& name : library->GetScriptNames())
        {
            const std::u8string text = std::filesystem::path(name).u8string();
            names.emplace_back(text.begin(), text.end());
        }
    return names;
}

void Teleprompter::SetText(const std::string& name)
{
    m_scriptName = name;
    const TeleprompterScriptLibrary* library =
        m_services ? m_services->GetScriptLibrary() : nullptr;
    const std::string text = library ? library->GetScript(name) : std::string();
    const std::string clean = CleanText(text);
    if (clean.size() != text.size() || text.size() > kMaxScriptBytes)
        Print(LogLevel::Warning, "Teleprompter: script \"%s\" was cut or had invalid UTF-8",
              name.c_str());
    LayoutText(clean);
}

void Teleprompter::ReloadScript()
{
    if (!m_scriptName.empty())
        SetText(m_scriptName);
}

void Teleprompter::LayoutText(const std::string& text)
{
    TextEngine& engine = TextEngine::Instance();
    const glm::ivec2 dpi = engine.GetDPI();
    engine.SetDPI(kDpi, kDpi);
    const int32_t style =
        engine.GetFontStyle(FontStyleName(ConfigManager::GetIntVariable("teleprompterFontSize")));
    const std::string wrapped = engine.GetWordWrappedString(text, kWrapWidth, style);
    float extent = 0.0f;
    const glm::ivec2 size = engine.MeasureText(wrapped, glm::ivec4(255), style, &extent);
    const float h = float(size.y);
    // The text engine measures a line's extent, ascender to descender; the part below the
    // baseline is the typeface's share of it.
    const float descent = extent * kDescentShare;
    if (auto* list = Element<ScrollWindow>(m_gui, "ScrollingList"))
        list->SetContentLength(h);
    engine.SetDPI(dpi.x, dpi.y);
    auto* label = Element<Label>(m_gui, "TeleprompterText");
    // The label's anchor is the first line's baseline: it stands one ascent (pixels at 144
    // dots per inch, points at half) below the top so that the first line shows whole.
    if (label)
        label->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt,
                             descent * 0.5f + (extent - descent) * 0.5f);
    int height = kHeight;
    if (m_singleScript)
    {
        m_singleScriptHeight = SingleScriptHeight(h, descent);
        height = std::max(1, int(m_singleScriptHeight));
    }
    m_renderTarget->Resize(kWidth, height);
    if (label)
        label->SetText(wrapped, style, false);
    m_scrollOffset = 0.0f;
}

std::string Teleprompter::GetShownText() const
{
    const auto* label = Element<Label>(m_gui, "TeleprompterText");
    return label ? label->GetText() : std::string();
}

glm::ivec2 Teleprompter::GetTargetSize() const
{
    int w = 0;
    int h = 0;
    m_renderTarget->GetSize(w, h);
    return glm::ivec2(w, h);
}

void Teleprompter::Update(float dt)
{
    if (!m_visible || !m_gui || (m_services && m_services->GetNarrationState() == 2))
        return;
    TeleprompterScriptLibrary* library = m_services ? m_services->GetScriptLibrary() : nullptr;
    if (m_layoutDirty || (library && library->GetIsDirty()))
    {
        const std::vector<std::string> names = GetScriptNames();
        if (names.empty())
        {
            LayoutText(kPlaceholder);
            m_scriptName.clear();
        }
        else if (!m_scriptName.empty())
            SetText(m_scriptName);
        else
            SetText(names.front());
        m_layoutDirty = false;
        if (library)
            library->SetIsDirty(false);
    }
    const glm::ivec2 size = GetTargetSize();
    GuiViewport viewport;
    viewport.aspect = size.y > 0 ? float(size.x) / float(size.y) : 1.0f;
    viewport.widthPixels = size.x;
    viewport.heightPixels = size.y;
    viewport.pointScaleX = 72.0f / float(kDpi);
    viewport.pointScaleY = 72.0f / float(kDpi);
    m_gui->Layout(viewport, dt, true);
    if (!m_texture)
        return;

    auto* list = Element<ScrollWindow>(m_gui, "ScrollingList");
    const float previous = m_scrollOffset;
    if (m_autoScroll && std::isfinite(dt))
        m_scrollOffset += dt * m_scrollSpeed;
    const float length = list ? list->GetContentLength() : 0.0f;
    m_scrollLimit = length * kLimitScale * kLimitFactor - kLimitOffset;
    if (m_scrollOffset >= m_scrollLimit)
    {
        m_scrollOffset = previous;
        m_autoScroll = false;
    }
    if (list)
        list->SetScrollPosition(m_scrollOffset);

    GeometryRenderer* renderer = m_services ? m_services->GetGeometryRenderer() : nullptr;
    if (!renderer)
        return;
    glm::vec3 corners[3];
    if (!PanelCorners(m_position, m_services->GetHeadWorldPosition(),
                      m_singleScript ? m_singleScriptHeight : 0.0f, corners))
        return;
    const glm::ivec3 white(255, 255, 255);
    for (const glm::vec3& corner : corners)
        renderer->AddVertex(corner, kUnitsPerPixel, white);
    renderer->SetBillboardTexture(m_texture, glm::ivec2(0), glm::ivec2(0));
    renderer->EmitPlaneBillboards();
}

bool Teleprompter::PanelCorners(const glm::vec3& p, const glm::vec3& head, float singleHeight,
                                glm::vec3 corners[3])
{
    const glm::vec3 toHead = head - p;
    if (!(glm::dot(toHead, toHead) > 0.0f) || !std::isfinite(toHead.x + toHead.y + toHead.z))
        return false;
    const glm::vec3 f = glm::normalize(toHead);
    glm::vec3 a(-f.y, f.x, 0.0f);
    glm::vec3 b(-f.z * f.x, -f.y * f.z, f.x * f.x + f.y * f.y);
    // Straight above or below the panel there is no side to face: the panel keeps X.
    a = glm::dot(a, a) > 0.0f ? glm::normalize(a) : glm::vec3(1.0f, 0.0f, 0.0f);
    b = glm::dot(b, b) > 0.0f ? glm::normalize(b) : glm::vec3(0.0f, 0.0f, 1.0f);
    if (singleHeight > 0.0f)
        b *= singleHeight * kUnitsPerPixel;
    a *= kHalfWidth;
    b *= kHalfHeight;
    corners[0] = p - b - a;
    corners[1] = p + a - b;
    corners[2] = p + b - a;
    return true;
}

void Teleprompter::RenderToTexture()
{
    if (!m_visible || !m_gui)
        return;
    auto& gl = OpenGL::Get();
    gl.Disable(GL_CULL_FACE);
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &m_savedFramebuffer);
    const glm::ivec2 size = GetTargetSize();
    m_renderTarget->Bind();
    gl.Viewport(0, 0, size.x, size.y);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    TextEngine& engine = TextEngine::Instance();
    engine.SetViewportSize(size);
    engine.SetDPI(kDpi, kDpi);
    glm::mat4 projection(1.0f);
    projection[0][0] = size.x > 0 ? float(size.y) / float(size.x) : 1.0f;
    m_gui->Draw(projection, true);
    engine.Flush();
    m_renderTarget->Unbind();
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(m_savedFramebuffer));
    m_texture = m_renderTarget->GetColorTexture();
}
