#include "hud/HUD.h"
#include "audio/AudioDeviceSelector.h"
#include "audio/AudioScene.h"
#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/HudScaleBar.h"
#include "hud/HudServices.h"
#include "hud/detail/HudTexts.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projectfileio/Project.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qetime/GetMilliseconds.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRModeServices.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "toolchain/components/VoiceControlComponent.h"
#include "virtualdisplay/FlipMenu.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace
{
const char* const kPanels[] = {"MicOffIcon",         "GrabToMove",     "ProgressBar",
                               "ProgressBarOverlay", "RecordingPanel", "VoiceControl",
                               "HudTextPanel"};
// The voice meter's five bars and their weights.
const float kBarWeights[] = {2.0f, 5.0f, 9.0f, 5.0f, 2.0f};
const glm::ivec4 kNotificationValues(60, 0, 0, 100);

glm::vec3 Column(const glm::mat4& m, int i)
{
    return glm::vec3(m[i]);
}
} // namespace

HUD::HUD(HudServices* core) : m_core(core), m_clock([] { return GetMilliseconds(); })
{
    m_notificationStart = Now();
    m_textStart = m_notificationStart;
    m_scaleBar = std::make_unique<HudScaleBar>(core ? core->GetGeometryRenderer() : nullptr);
}

HUD::~HUD() = default;

float HUD::PixelsToPoints(float pixels) const
{
    return pixels * 72.0f / float(std::max(m_dpi.y, 1));
}

int32_t HUD::Now() const
{
    return int32_t(m_clock());
}

void HUD::Init(const glm::ivec2& size, const glm::ivec2& dpi)
{
    m_framebuffer.Init(size.x, size.y, false, true, true, false);
    OpenGL::Get().BindFramebuffer(GL_FRAMEBUFFER, 0);
    m_document.reset(GUILoader::Instance().LoadDOC("HUDTemplate.xml"));
    if (!m_document)
    {
        VE_LOG_ERROR("The heads-up display has no document: \"HUDTemplate.xml\" did not load");
    }
    m_dpi = dpi;
    for (const char* name : kPanels)
    {
        SetVisible(name, false);
    }
}

GuiElement* HUD::Find(const char* name) const
{
    return m_document ? m_document->FindChild(name) : nullptr;
}

void HUD::SetVisible(const char* name, bool visible) const
{
    if (GuiElement* element = Find(name))
    {
        element->SetVisible(visible);
    }
}

bool HUD::IsVisible(const char* name) const
{
    const GuiElement* element = Find(name);
    return element != nullptr && element->IsVisible();
}

void HUD::SetLayout(GuiElement* element, int32_t kind, int32_t unit, float value) const
{
    if (element == nullptr)
    {
        return;
    }
    const auto& rules = element->GetLayoutRules();
    if (std::any_of(rules.begin(), rules.end(),
                    [&](const LayoutRule& r) { return r.kind == kind; }))
    {
        element->SetLayoutRule(kind, unit, value);
    }
    else
    {
        element->AddLayoutRule(kind, unit, value);
    }
}

void HUD::ShowText(const std::string& text, int durationMs, float /*scale*/,
                   const glm::vec2& relativePosition)
{
    if (auto* label = dynamic_cast<Label*>(Find("HudText")))
    {
        label->SetText(text, false);
    }
    if (GuiElement* panel = Find("HudTextPanel"))
    {
        TextEngine& engine = TextEngine::Instance();
        const glm::vec2 size =
            glm::vec2(engine.MeasureText(text, engine.GetFontStyle("Heading1"))) + 100.0f;
        int w = 0;
        int h = 0;
        m_framebuffer.GetSize(w, h);
        const glm::vec2 document(std::max(w, 1), std::max(h, 1));
        // Centred in the document, moved right and up by the relative position; in percent
        // of the document, which is the panel's parent.
        const glm::vec2 leftTop((document.x - size.x) / 2.0f + relativePosition.x * document.x,
                                (document.y - size.y) / 2.0f - relativePosition.y * document.y);
        panel->ClearLayoutRules();
        panel->AddLayoutRule(LayoutRule::Left, LayoutRule::Rel, leftTop.x / document.x * 100.0f);
        panel->AddLayoutRule(LayoutRule::Top, LayoutRule::Rel, leftTop.y / document.y * 100.0f);
        panel->AddLayoutRule(LayoutRule::Width, LayoutRule::Rel, size.x / document.x * 100.0f);
        panel->AddLayoutRule(LayoutRule::Height, LayoutRule::Rel, size.y / document.y * 100.0f);
    }
    m_textStart = Now();
    m_textDuration = durationMs;
    m_textDirty = true;
}

bool HUD::IsShowingText() const
{
    return Now() - m_textStart < m_textDuration;
}

Qe::TexturePtr HUD::RenderPicture(const std::string& text, const glm::vec4& background)
{
    LabelTextureFactory* labels = m_core ? m_core->GetLabelTextureFactory() : nullptr;
    if (labels == nullptr)
    {
        return nullptr;
    }
    TextEngine& engine = TextEngine::Instance();
    const int32_t style = engine.GetFontStyle("Large");
    m_pictureSize = engine.MeasureText(text, style) + 20;
    return labels->GetLabelTexture(text, glm::vec4(255.0f), background, style, &m_pictureSize,
                                   false);
}

void HUD::ShowNotification(const std::string& text, int durationMs)
{
    if (!m_warningIcon)
    {
        m_warningIcon = TextureManager::Instance().GetTexture("warningIconRed.pvr", false);
    }
    m_notificationPicture = RenderPicture(text, glm::vec4(0.235f, 0.0f, 0.0f, 0.1f));
    m_notificationStart = Now();
    m_notificationDuration = durationMs;
}

void HUD::ShowPrompt(const std::string& text)
{
    m_notificationPicture = RenderPicture(text, glm::vec4(0.05f, 0.1f, 0.125f, 1.0f));
    m_promptShown = true;
}

void HUD::ShowProgressBar()
{
    m_progressVisible = true;
    SetVisible("ProgressBar", true);
    SetVisible("ProgressBarOverlay", true);
}

void HUD::HideProgressBar()
{
    m_progressVisible = false;
    SetVisible("ProgressBar", false);
    SetVisible("ProgressBarOverlay", false);
    SetLayout(Find("ProgressValue"), LayoutRule::Width, LayoutRule::Rel, 0.0f);
}

void HUD::SetProgress(float fraction)
{
    if (m_progressVisible)
    {
        SetLayout(Find("ProgressValue"), LayoutRule::Width, LayoutRule::Rel, fraction * 100.0f);
    }
}

bool HUD::InHeadset() const
{
    return m_core && m_core->GetVRSelector() && m_core->GetVRSelector()->ShouldUseVirtualDisplay();
}

HUD::Flags HUD::CurrentFlags() const
{
    Flags f;
    const bool headset = InHeadset();
    if (m_core)
    {
        const MultiplayerClient* client = m_core->GetMultiplayerClient();
        f.micOff = client && client->GetIsMuted() && headset;
        const FlipMenu* flip = m_core->GetFlipMenu();
        const StateSync::WorldState* world = m_core->GetWorldState();
        f.grabHint = flip && flip->GetIsGrabMoveEnabled() && headset &&
                     !(world && world->Get<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled));
        const NarrationPlayer* narration = m_core->GetNarrationPlayer();
        f.recording = narration && narration->GetState() == 1;
    }
    f.voice = VoiceControlComponent::IsRecording();
    f.textShown = IsShowingText();
    f.notificationShown = Now() - m_notificationStart < m_notificationDuration;
    return f;
}

void HUD::Update(float dt)
{
    if (VoiceControlComponent::IsRecording())
    {
        const AudioScene* audio = m_core ? m_core->GetAudioScene() : nullptr;
        const float target = float(std::max(audio ? audio->GetCaptureAmplitude() : 0, 1)) * 0.01f;
        if (m_meterLevel > target)
        {
            m_meterLevel -= dt * std::clamp(2.0f * m_meterLevel, 15.0f, 300.0f);
        }
        else
        {
            m_meterLevel = target;
        }
        for (int bar = 1; bar <= 5; ++bar)
        {
            const std::string name = "bar" + std::to_string(bar);
            if (GuiElement* element = Find(name.c_str()))
            {
                const float h = std::clamp(m_meterLevel * kBarWeights[bar - 1], 10.0f, 90.0f);
                SetLayout(element, LayoutRule::Top, LayoutRule::Pt, PixelsToPoints(-h / 2.0f));
                SetLayout(element, LayoutRule::Height, LayoutRule::Pt, PixelsToPoints(h));
            }
        }
    }

    const Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;
    if (camera)
    {
        const glm::mat4& view = camera->GetViewMatrix();
        if (m_orientation == glm::mat4(1.0f) || !InHeadset())
        {
            m_orientation = view;
        }
        else
        {
            // Follows head turns with a lag; the position is not kept.
            glm::quat from = glm::quat_cast(glm::mat3(m_orientation));
            const float length = glm::length(from);
            from = length == 0.0f ? glm::quat(1.0f, 0.0f, 0.0f, 0.0f) : from / length;
            const glm::quat to = glm::quat_cast(glm::mat3(view));
            m_orientation = glm::mat4_cast(glm::slerp(from, to, std::clamp(5.0f * dt, 0.0f, 1.0f)));
        }
    }

    if (m_document)
    {
        int w = 1;
        int h = 1;
        m_framebuffer.GetSize(w, h);
        GuiViewport viewport;
        viewport.halfHeight = 1.0f;
        viewport.aspect = float(w) / float(std::max(h, 1));
        viewport.widthPixels = w;
        viewport.heightPixels = h;
        viewport.pointScaleX = 72.0f / float(std::max(m_dpi.x, 1));
        viewport.pointScaleY = 72.0f / float(std::max(m_dpi.y, 1));
        m_document->Layout(viewport, dt, true);
    }
}

void HUD::RenderGui()
{
    if (!m_document)
    {
        return;
    }
    const Flags f = CurrentFlags();
    const bool changed =
        f.micOff != IsVisible("MicOffIcon") || f.grabHint != IsVisible("GrabToMove") ||
        f.recording || IsVisible("RecordingPanel") || m_progressVisible || f.voice ||
        IsVisible("VoiceControl") || f.textShown || IsVisible("HudTextPanel") || m_textDirty;
    if (!changed)
    {
        return;
    }
    m_textDirty = false;
    SetVisible("HudTextPanel", f.textShown && !f.voice);
    SetVisible("VoiceControl", f.voice);
    SetVisible("MicOffIcon", f.micOff);
    SetVisible("GrabToMove", f.grabHint);
    SetVisible("RecordingPanel", f.recording);

    TextEngine& engine = TextEngine::Instance();
    if (f.voice)
    {
        const AudioScene* audio = m_core ? m_core->GetAudioScene() : nullptr;
        const std::string name = HudTexts::ShownDeviceName(
            audio ? audio->GetDeviceSelector()->GetCurrentInputDeviceName() : std::string());
        if (auto* device = dynamic_cast<Label*>(Find("MicDevice")))
        {
            device->SetText(engine.GetWordWrappedString(name, 590, engine.GetFontStyle("Large")),
                            false);
        }
    }
    if (f.recording)
    {
        const MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
        const int s = client ? int(client->GetTime()) : 0;
        if (auto* stamp = dynamic_cast<Label*>(Find("Timestamp")))
        {
            stamp->SetText(HudTexts::RecordingTimestamp(s), false);
        }
    }
    if (m_progressVisible)
    {
        SetLayout(Find("ProgressBar"), LayoutRule::Top, LayoutRule::Rel, 50.0f);
        SetLayout(Find("ProgressBarOverlay"), LayoutRule::Top, LayoutRule::Rel, 49.0f);
    }

    auto& gl = OpenGL::Get();
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_savedFramebuffer);
    int w = 0;
    int h = 0;
    m_framebuffer.GetSize(w, h);
    m_framebuffer.Bind();
    gl.Viewport(0, 0, w, h);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    engine.SetViewportSize(glm::ivec2(w, h));
    engine.SetDPI(m_dpi.x, m_dpi.y);
    glm::mat4 transform(1.0f);
    transform[0][0] = float(h) / float(std::max(w, 1));
    m_document->Draw(transform, true);
    engine.Flush();
    m_framebuffer.Unbind();
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_savedFramebuffer));
}

void HUD::Draw()
{
    const Flags f = CurrentFlags();
    if (!(f.micOff || f.notificationShown || f.textShown || m_progressVisible || f.grabHint ||
          f.recording || f.voice))
    {
        return;
    }
    GeometryRenderer* renderer = m_core ? m_core->GetGeometryRenderer() : nullptr;
    const Qe::VRWorldTransform* world = m_core ? m_core->GetVRWorldTransform() : nullptr;
    if (renderer == nullptr)
    {
        return;
    }
    const glm::vec3 viewer = world ? world->GetTrackedWorldPosition() : glm::vec3(0.0f);
    const glm::vec3 r = Column(m_orientation, 0);
    const glm::vec3 u = Column(m_orientation, 1);
    const glm::vec3 b = Column(m_orientation, 2);
    const bool large = InHeadset() && (m_progressVisible || f.micOff || f.grabHint || f.recording ||
                                       f.voice || f.textShown);
    const float e = large ? 0.444f : 0.0889f;
    const float g = large ? 0.25f : 0.05f;
    const float d = large ? 0.7f : 0.1f;
    m_orientation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);

    if (f.notificationShown)
    {
        const glm::vec3 c = viewer + m_notificationOffset.x * r + m_notificationOffset.y * u +
                            m_notificationOffset.z * b;
        const float a = float(m_pictureSize.x) * m_pixelSize;
        const float h = float(m_pictureSize.y) * m_pixelSize;
        renderer->SetBillboardTexture(m_notificationPicture, m_pictureSize, m_pictureSize / 2);
        renderer->AddVertex(c + r * a - u * h - b * 0.5f, 0.0f, kNotificationValues);
        renderer->AddVertex(c - r * a - u * h - b * 0.5f, 0.0f, kNotificationValues);
        renderer->AddVertex(c - r * a + u * h - b * 0.5f, 0.0f, kNotificationValues);
        renderer->EmitAlphaBillboards(true);
        // The warning icon: a square of side 2h left of the picture.
        if (m_warningIcon)
        {
            const glm::ivec2 icon(int(m_warningIcon->m_width), int(m_warningIcon->m_height));
            renderer->SetBillboardTexture(m_warningIcon, icon, icon / 2);
            renderer->AddVertex(c - r * a + u * h - b * 0.5f, 0.0f, kNotificationValues);
            renderer->AddVertex(c - r * (a + 2.0f * h) + u * h - b * 0.5f, 0.0f,
                                kNotificationValues);
            renderer->AddVertex(c - r * (a + 2.0f * h) - u * h - b * 0.5f, 0.0f,
                                kNotificationValues);
            renderer->EmitAlphaBillboards(true);
        }
        m_promptShown = false;
        if (!m_progressVisible)
        {
            return;
        }
    }
    int w = 0;
    int h = 0;
    m_framebuffer.GetSize(w, h);
    renderer->SetBillboardTexture(m_framebuffer.GetColorTexture(), glm::ivec2(w, h),
                                  glm::ivec2(w, h) / 2);
    renderer->AddVertex(viewer + r * e - u * g - b * d, 0.0f, glm::ivec4(0));
    renderer->AddVertex(viewer - r * e - u * g - b * d, 0.0f, glm::ivec4(0));
    renderer->AddVertex(viewer - r * e + u * g - b * d, 0.0f, glm::ivec4(0));
    renderer->EmitAlphaBillboards(true);
}

void HUD::DrawFade(float opacity)
{
    GeometryRenderer* renderer = m_core ? m_core->GetGeometryRenderer() : nullptr;
    const Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;
    if (renderer == nullptr || camera == nullptr)
    {
        return;
    }
    auto& gl = OpenGL::Get();
    if (!m_fadeTexture)
    {
        m_fadeTexture = Qe::Texture::Create();
        m_fadeTexture->m_width = 1;
        m_fadeTexture->m_height = 1;
    }
    const uint8_t pixel[4] = {0, 0, 0, uint8_t(std::clamp(opacity, 0.0f, 1.0f) * 255.0f)};
    m_fadeTexture->Bind(0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_fadeTexture->Unbind();

    // Just in front of the eye: the world's anchor is the room's origin, which the viewer's
    // eye is rarely near, and a quad there would darken only the floor.
    const glm::mat4& view = camera->GetViewMatrix();
    const glm::vec3 r = Column(view, 0);
    const glm::vec3 u = Column(view, 1);
    const glm::vec3 b = Column(view, 2);
    const glm::vec3 anchor = Column(view, 3) - b * 0.1f;
    renderer->SetBillboardTexture(m_fadeTexture, glm::ivec2(1), glm::ivec2(0));
    renderer->AddVertex(anchor + r * 0.3f - u * 0.3f, 0.0f, glm::ivec4(0));
    renderer->AddVertex(anchor - r * 0.3f - u * 0.3f, 0.0f, glm::ivec4(0));
    renderer->AddVertex(anchor - r * 0.3f + u * 0.3f, 0.0f, glm::ivec4(0));
    renderer->EmitAlphaBillboards(true);
}

void HUD::UpdateScaleBar()
{
    const auto* project =
        m_core ? dynamic_cast<const VoxelProject*>(m_core->GetProject()) : nullptr;
    const Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;
    if (project == nullptr || camera == nullptr || project->GetPathToProjectFile() == "null" ||
        project->GetTransformation() == nullptr)
    {
        m_scaleBar->ReleaseLabel();
        return;
    }
    const std::string unit = project->GetProjectFile().GetVoxelUnit();
    const float factor = unit == "nm"          ? 1e-9f
                         : unit == "\xCE\xBCm" ? 1e-6f
                         : unit == "mm"        ? 0.001f
                         : unit == "cm"        ? 0.01f
                                               : 1.0f;
    const ITransformation* transformation = project->GetTransformation();
    const glm::vec3 position(transformation->GetUnscaledTransform()[3]);
    const float scale = transformation->GetScale();
    const float length = factor / (camera->GetNear() + 0.01f) *
                         glm::distance(position, camera->GetPosition()) / scale;
    m_scaleBar->SetLength(length, unit.empty());
}

void HUD::DrawScaleBar(const Qe::Camera* camera)
{
    if (camera == nullptr || m_core == nullptr || m_core->GetProject() == nullptr)
    {
        return;
    }
    const glm::mat4& view = camera->GetViewMatrix();
    const glm::vec3 r = Column(view, 0);
    const glm::vec3 u = Column(view, 1);
    const glm::vec3 b = Column(view, 2);
    // The bottom-left corner of the view just beyond the near plane, inset by 5 % of the
    // half-height.
    const float g = camera->GetNear() + 0.01f;
    const float s = g * 0.5773502691896258f;
    const float v = 0.95f * s;
    const float k = camera->GetAspect() * s - 0.05f * s;
    const glm::vec3 p = camera->GetPosition() - r * k - u * v - b * g;

    m_scaleBar->SetAlternateColour(
        HudTexts::ScaleBarIsDark(ConfigManager::GetIntVariable("skyboxID"),
                                 ConfigManager::GetIntVariable("greenScreenColorARGB")));

    const glm::mat4 rotation = glm::mat4(glm::mat3(view));
    m_scaleBar->Draw(glm::translate(glm::mat4(1.0f), p) * rotation);
}
