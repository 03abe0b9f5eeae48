#include "studio/Podium.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/IMesh.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/DroneCamera.h"
#include "studio/ImageArc.h"
#include "studio/ImageRender.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>

namespace
{
constexpr int kIdle = 0;
constexpr int kNarrationRecording = 1;
constexpr int kNarrationPlaying = 2;
constexpr int kNarrationPaused = 3;
constexpr int kAwaitingSave = 4;
constexpr int kClientConnected = 2;
constexpr int kClientPaused = 4;
constexpr float kPodiumShortest = 1e-6f;

const char* const kCaptionTexts[] = {"Scripts", "Slides", "Move Teleprompter", "Move Studio Camera",
                                     "Move Podium"};

bool FiniteOffset(const glm::vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

glm::vec2 ReadOffset()
{
    glm::vec2 offset = ConfigManager::GetVec2Variable("podiumOffset");
    if (!FiniteOffset(offset))
    {
        ConfigManager::ResetVariable("podiumOffset");
        offset = ConfigManager::GetVec2Variable("podiumOffset");
        if (!FiniteOffset(offset))
            offset = glm::vec2(0.6f, -0.4f);
    }
    return offset;
}

// The button table: id, arc angle and radius, first label (empty: an arrow icon).
struct ButtonEntry
{
    const char* id;
    float angle, radius;
    const char* label;
};
constexpr ButtonEntry kButtonEntrys[] = {
    {"prevSlide", 60, 0.6f, ""},
    {"nextSlide", 50, 0.6f, ""},
    {"autoScroll", 125, 0.7f, "Auto Scroll OFF"},
    {"prevScript", 130, 0.6f, ""},
    {"nextScript", 120, 0.6f, ""},
    {"record", 90, 0.5f, "Start Recording"},
    {"recordAccept", 80, 0.5f, "Save Narration"},
    {"recordDecline", 100, 0.5f, "Delete Narration"},
    {"minimize", 130, 0.5f, "Minimize Podium"},
    {"fullScript", 120, 0.5f, "Display Full Script"},
    {"toggleTeleprompter", 105, 0.6f, "Toggle Teleprompter"},
    {"toggleDroneCamera", 105, 0.7f, "Toggle Studio Camera"},
    {"toggleFixedPosition", 50, 0.5f, "Toggle Fixed Location"},
    {"resetPosition", 0, 0, "Reset Podium Position"},
    {"showPreview", 65, 0.5f, "Show Slides"},
    {"stateSwitch", 90, 0.7f, "Current Mode: Recorder"},
    {"togglePlay", 90, 0.5f, "Playing"},
    {"stop", 105, 0.5f, "Stop"},
    {"toggleFastForward", 80, 0.5f, "Fast Forward"},
    {"resetTeleprompterPosition", 70, 0.7f, "Reset Teleprompter"},
};
} // namespace

Podium::Podium(PodiumServices* services) : m_services(services)
{
    m_buttons.max_load_factor(1.0f);
    m_buttons.reserve(8);
    if (m_services)
    {
        m_podiumOffset = ReadOffset();
        m_baseModel = m_services->LoadModel("models/Podium/HalfSquareTorus.bdae", false);
        m_buttonModel = m_services->LoadModel("models/Podium/Button.bdae", true);
    }
    if (m_buttonModel)
    {
        // A second local matrix makes the queue hand each part's proxy its instance
        // buffers; the root's matrix list is this frame's instances.
        for (const char* part : k_buttonParts)
            if (SceneNode* node = m_buttonModel->FindByName(part))
            {
                node->m_localMatrices.push_back(node->m_localMatrices.front());
                node->MarkTransformDirty();
            }
        m_buttonModel->m_localMatrices.clear();
    }
    for (const ButtonEntry& entry : kButtonEntrys)
        m_buttons.emplace(entry.id,
                          std::make_unique<PodiumButton>(m_services, m_buttonModel.get()));
    m_podiumHandle = std::make_shared<InteractiveSphere>();
    m_teleprompterHandle = std::make_shared<InteractiveSphere>();
    m_studioCameraHandle = std::make_shared<InteractiveSphere>();
    m_podiumHandle->SetRadius(0.03f);
    for (const auto& handle : {m_podiumHandle, m_teleprompterHandle, m_studioCameraHandle})
        handle->SetEnabled(false);
    if (!m_services)
        return;
    m_previousIcon = m_services->GetTexture("previous_icon.pvr");
    m_nextIcon = m_services->GetTexture("next_icon.pvr");
    for (int i = 0; i < CaptionCount; ++i)
        m_captions[size_t(i)] =
            m_services->GetLabel(kCaptionTexts[i], "Medium", m_captionSizes[size_t(i)]);
    MakeButtons();
    for (const ButtonEntry& entry : kButtonEntrys)
        m_services->AddToScene(Button(entry.id).GetSphere());
    for (const auto& handle : {m_podiumHandle, m_teleprompterHandle, m_studioCameraHandle})
        m_services->AddToScene(handle);
    m_capturePreview = m_services->GetPreview();
    m_presentationPreview = m_services->CreatePresentationPreview();
}

Podium::~Podium()
{
    if (!m_services)
        return;
    // A set saves the settings and tells the host.
    ConfigManager::SetVec2Variable("podiumOffset", m_podiumOffset);
    // Core deletes the preview it holds; the podium the other one.
    Preview* held = m_services->GetPreview();
    m_services->DeletePreview(held == m_capturePreview ? m_presentationPreview : m_capturePreview);
}

void Podium::MakeButtons()
{
    for (const ButtonEntry& entry : kButtonEntrys)
    {
        PodiumButton& b = Button(entry.id);
        const std::string label = entry.label;
        b.SetHasLabel(!label.empty());
        b.SetArc(entry.angle, entry.radius);
        if (!label.empty())
            b.SetLabel(label,
                       std::string(entry.id) == "resetPosition" ? "ControllerLabel" : "Medium");
    }
    Button("resetPosition").SetDrawsModel(false);
    Button("resetPosition").SetSphereSize(0.015f);

    PodiumServices* s = m_services;
    Button("prevSlide").SetCallback([s] { s->StepPreview(s->GetPreview(), false); });
    Button("nextSlide").SetCallback([s] { s->StepPreview(s->GetPreview(), true); });
    Button("autoScroll")
        .SetCallback(
            [this, s]
            {
                s->ToggleAutoScroll();
                Button("autoScroll")
                    .SetLabel(s->GetAutoScroll() ? "Auto Scroll ON" : "Auto Scroll OFF");
            });
    Button("prevScript").SetCallback([this] { StepScript(false); });
    Button("nextScript").SetCallback([this] { StepScript(true); });
    Button("record").SetCallback([this] { Record(); });
    Button("recordAccept")
        .SetCallback(
            [s]
            {
                s->SaveRecording();
                s->HideRecordingPrompt();
            });
    Button("recordDecline")
        .SetCallback(
            [s]
            {
                s->DiscardRecording();
                s->HideRecordingPrompt();
            });
    Button("minimize")
        .SetCallback(
            [this, s]
            {
                if (ConfigManager::GetBoolVariable("demoMode"))
                    return;
                m_shown = !m_shown;
                if (ImageArc* arc = s->GetImageArc())
                    arc->SetVisible(m_shown);
                s->SetPreviewActive(s->GetPreview(), m_shown);
                s->SetFlipMenuPodiumState(m_shown);
            });
    Button("fullScript").SetCallback([s] { s->SetSingleScript(!s->GetSingleScript()); });
    Button("toggleTeleprompter")
        .SetCallback([s] { s->SetTeleprompterVisible(!s->IsTeleprompterVisible()); });
    Button("toggleDroneCamera")
        .SetCallback(
            [s]
            {
                if (DroneCamera* drone = s->GetDroneCamera())
                    drone->SetDroneEnabled(!drone->GetIsDroneEnabled());
            });
    Button("toggleFixedPosition")
        .SetCallback(
            []
            {
                // Saved, and the host told, by the set.
                ConfigManager::SetBoolVariable(
                    "toggleFixedLocation", !ConfigManager::GetBoolVariable("toggleFixedLocation"));
            });
    Button("resetPosition")
        .SetCallback(
            [this, s]
            {
                const Qe::VRWorldTransform* vr = s->GetVRWorldTransform();
                const glm::vec3 head = vr ? vr->GetTrackedWorldPosition() : glm::vec3(0.0f);
                m_position = glm::vec3(head.x, head.y + 0.5f, head.z - 0.15f);
                m_podiumHandle->SetTransform(m_position, glm::mat4(1.0f));
            });
    Button("showPreview")
        .SetCallback(
            [this, s]
            {
                m_showSlides = !m_showSlides;
                if (ImageArc* arc = s->GetImageArc())
                    arc->SetVisible(m_showSlides);
                s->SetPreviewActive(s->GetPreview(), m_showSlides);
                if (ImageRender* render = s->GetImageRender())
                    render->SetSourceEnabled(m_mode == Recorder ? 0 : 1, m_showSlides);
            });
    Button("stateSwitch")
        .SetCallback(
            [this, s]
            {
                if (m_mode == Recorder)
                    SetMode(Viewer);
                else if (s->GetNarrationState() == kIdle)
                    SetMode(Recorder);
            });
    Button("togglePlay")
        .SetCallback(
            [s]
            {
                switch (s->GetNarrationState())
                {
                case kNarrationPaused:
                    s->ResumePlaying();
                    break;
                case kNarrationPlaying:
                    s->PausePlaying();
                    break;
                case kIdle:
                    if (const std::vector<std::string> names = s->GetNarrationNames();
                        !names.empty())
                        s->Play(names.back());
                    break;
                default:
                    break;
                }
            });
    Button("stop").SetCallback(
        [s]
        {
            const int presentation = s->GetPresentationState();
            s->StopPlaying();
            if (presentation == 1)
                s->StopPresentation();
        });
    Button("resetTeleprompterPosition")
        .SetCallback(
            [s]
            {
                const Qe::VRWorldTransform* vr = s->GetVRWorldTransform();
                if (!vr)
                    return;
                const glm::vec3 axis(vr->GetMatrix()[2]);
                const float length = glm::length(axis);
                s->SetTeleprompterPosition(vr->GetTrackedWorldPosition() - (length > kPodiumShortest
                                                                                ? axis / length
                                                                                : glm::vec3(0.0f)));
            });
}

PodiumButton* Podium::GetButton(const std::string& id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second.get();
}

std::vector<std::string> Podium::GetButtonIds() const
{
    std::vector<std::string> ids;
    for (const ButtonEntry& entry : kButtonEntrys)
        ids.push_back(entry.id);
    return ids;
}

void Podium::Show(const char* id, bool visible) const
{
    Button(id).SetVisible(visible);
}

void Podium::StepScript(bool next)
{
    const std::vector<std::string> names = m_services->GetScriptNames();
    const std::string current = m_services->GetCurrentScriptName();
    const auto it = std::find(names.begin(), names.end(), current);
    if (it == names.end())
        return;
    const size_t i = size_t(it - names.begin());
    if (!next && m_services->IsScrolledToEnd())
    {
        m_services->Rewind();
        return;
    }
    const size_t n = names.size();
    m_services->SetScript(names[next ? (i + 1) % n : (i + n - 1) % n]);
}

void Podium::Record()
{
    const int state = m_services->GetNarrationState();
    if (state == kNarrationRecording)
    {
        m_services->StopRecording();
        return;
    }
    if (state == kAwaitingSave)
    {
        m_services->ShowHudText("Select \"Save\" or \"Delete\"", 2000);
        return;
    }
    const int client = m_services->GetClientState();
    if (client == kClientConnected || client == kClientPaused)
        return;
    std::string name;
    if (m_services->IsTeleprompterVisible() && !m_services->GetScriptNames().empty())
        name = m_services->GetCurrentScriptName();
    else if (const std::optional<std::string> project = m_services->GetProjectName())
        name = *project;
    else
        name = m_services->GetTimeStampFilename();
    m_services->RecordWithCountdown(name);
}

void Podium::SetMode(int mode)
{
    m_mode = mode;
    if (!m_services || (mode != Viewer && mode != Recorder))
        return;
    const bool recorder = mode == Recorder;
    m_services->SetPreview(recorder ? m_capturePreview : m_presentationPreview);
    if (ImageRender* render = m_services->GetImageRender())
    {
        render->SetSourceEnabled(recorder ? 0 : 1, true);
        render->SetSourceEnabled(recorder ? 1 : 0, false);
    }
    if (ImageArc* arc = m_services->GetImageArc())
        arc->ResetAngles();
}

void Podium::HideControls()
{
    if (m_baseModel)
        m_baseModel->m_visible = false;
    for (const auto& handle : {m_podiumHandle, m_teleprompterHandle, m_studioCameraHandle})
        handle->SetEnabled(false);
    if (m_services)
    {
        if (ImageArc* arc = m_services->GetImageArc())
            arc->SetVisible(m_shown);
        m_services->SetPreviewActive(m_services->GetPreview(), m_shown);
    }
    for (auto& [id, button] : m_buttons)
        button->SetVisible(false);
}

void Podium::Billboard(const Qe::TexturePtr& texture, const glm::ivec2& size, const glm::vec3& at,
                       float scale)
{
    GeometryRenderer* renderer = m_services->GetGeometryRenderer();
    if (!renderer || !texture)
        return;
    renderer->SetBillboardTexture(texture, size, size / 2);
    renderer->AddVertex(at, scale, glm::ivec4(255));
    renderer->EmitBillboards();
}

void Podium::DrawIcon(const Qe::TexturePtr& texture, float angle, float radius)
{
    if (!m_services)
        return;
    Billboard(texture, glm::ivec2(256),
              PodiumButton::ArcPoint(m_position, m_frame, angle, radius, 0.05f), 0.0001f);
}

void Podium::DrawCaption(const Qe::TexturePtr& texture, float angle, float radius, float height,
                         const glm::ivec2& size)
{
    if (!m_services)
        return;
    Billboard(texture, size, PodiumButton::ArcPoint(m_position, m_frame, angle, radius, height),
              0.0005f);
}

void Podium::QueueHandle(const InteractiveSphere& handle)
{
    if (GeometryRenderer* renderer = m_services->GetGeometryRenderer())
    {
        renderer->AddVertex(handle.GetPosition(), 0.03f,
                            glm::ivec4(k_handleRed, k_handleGreen, k_handleBlue, 255));
        renderer->EmitSWCSpheres();
    }
}

void Podium::DragHandle(InteractiveSphere& handle, float angle, Caption caption, float dt,
                        bool teleprompter)
{
    DrawCaption(m_captions[caption], angle, 0.6f, 0.15f, m_captionSizes[caption]);
    const glm::vec3 rest =
        m_position + glm::mat3(m_frame) * glm::vec3(0.0f, -0.6f, 0.1f) +
        0.6f * (std::cos(glm::radians(angle)) * m_right + std::sin(glm::radians(angle)) * m_facing);
    if (handle.GetGrabbed())
    {
        const glm::vec3 d = handle.GetPosition() - rest;
        if (GeometryRenderer* renderer = m_services->GetGeometryRenderer())
        {
            renderer->AddVertex(handle.GetPosition(), 0.0025f, glm::ivec4(255, 0, 0, 255));
            renderer->AddVertex(handle.GetPosition() + d, 0.0025f, glm::ivec4(255, 0, 0, 255));
            renderer->EmitLines();
        }
        if (teleprompter)
            m_services->SetTeleprompterPosition(m_services->GetTeleprompterPosition() + d * dt);
        else if (DroneCamera* drone = m_services->GetDroneCamera())
            drone->SetDronePosition(drone->GetDronePosition() + d * dt);
    }
    else
        handle.SetTransform(rest, glm::mat4(1.0f));
    QueueHandle(handle);
}

void Podium::Update(float dt)
{
    if (!m_shown || !m_services)
    {
        HideControls();
        return;
    }
    if (m_services->InterfacesShouldHide())
    {
        HideControls();
        return;
    }
    if (m_services->IsCapturingMovie())
    {
        m_services->SetPreviewActive(m_services->GetPreview(), false);
        return;
    }
    const int narration = m_services->GetNarrationState();
    if (narration == kNarrationPlaying && m_mode != Viewer)
        SetMode(Viewer);

    const glm::vec4 malibu = m_services->GetColorVariable("Malibu");
    const glm::vec4 cerise = m_services->GetColorVariable("Cerise");
    const glm::vec4 yellowSea = m_services->GetColorVariable("YellowSea");
    const bool inVR = m_services->ShouldUseVirtualDisplay();

    for (const char* id : {"showPreview", "stop", "prevSlide", "prevScript", "recordDecline"})
        Button(id).SetColor(cerise);
    for (const char* id : {"nextSlide", "nextScript", "recordAccept"})
        Button(id).SetColor(malibu);
    for (const char* id : {"toggleFixedPosition", "toggleFastForward", "togglePlay",
                           "toggleDroneCamera", "toggleTeleprompter", "resetPosition", "fullScript",
                           "minimize", "stateSwitch", "resetTeleprompterPosition"})
        Button(id).SetColor(yellowSea);

    if (m_baseModel)
        m_baseModel->m_visible = inVR;
    m_podiumHandle->SetEnabled(inVR);
    m_services->SetPreviewActive(m_services->GetPreview(), inVR);
    m_teleprompterHandle->SetEnabled(false);
    m_studioCameraHandle->SetEnabled(false);
    for (auto& [id, button] : m_buttons)
        button->SetVisible(false);

    for (const char* id : {"toggleFixedPosition", "showPreview", "stateSwitch", "minimize"})
        Show(id, true);
    PodiumButton& minimize = Button("minimize");
    minimize.SetDrawsModel(true);
    minimize.SetLabel("Minimize Podium");
    minimize.SetColor(yellowSea);
    minimize.SetArc(130.0f, 0.5f);
    Show("resetPosition", true);

    PodiumButton& stateSwitch = Button("stateSwitch");
    stateSwitch.SetArc(90.0f, 0.7f);
    if (m_mode == Viewer)
    {
        stateSwitch.SetLabel("Current Mode: Viewer");
        Button("showPreview").SetLabel("Show Scenes");
        for (const char* id : {"togglePlay", "toggleFastForward", "stop"})
            Show(id, true);
    }
    else if (m_mode == Recorder)
    {
        stateSwitch.SetLabel("Current Mode: Recorder");
        Button("showPreview").SetLabel("Show Slides");
        for (const char* id : {"toggleDroneCamera", "toggleTeleprompter", "prevSlide", "nextSlide",
                               "autoScroll", "prevScript", "nextScript", "fullScript", "record"})
            Show(id, true);
        m_teleprompterHandle->SetEnabled(true);
        m_studioCameraHandle->SetEnabled(true);
    }
    if (!inVR)
        return;

    const Qe::VRWorldTransform* vr = m_services->GetVRWorldTransform();
    const glm::vec3 head = vr ? vr->GetTrackedWorldPosition() : glm::vec3(0.0f);
    const Qe::Camera* camera = m_services->GetCamera();
    glm::vec3 view = camera ? camera->GetForward() : glm::vec3(0.0f, 1.0f, 0.0f);
    view.z = 0.0f;
    // Looking straight down or up gives no direction: the podium stays where it faces.
    const bool hasView = glm::length(view) > kPodiumShortest && std::isfinite(glm::length(view));
    const glm::vec3 forward = hasView                       ? glm::normalize(view)
                              : m_facing != glm::vec3(0.0f) ? m_facing
                                                            : glm::vec3(0.0f, 1.0f, 0.0f);

    if (m_facing == glm::vec3(0.0f))
        m_facing = forward;
    else
    {
        const float cosine =
            std::clamp(m_facing.x * forward.x + m_facing.y * forward.y, -1.0f, 1.0f);
        if (glm::degrees(std::acos(cosine)) > 60.0f)
        {
            const glm::vec3 turned = m_facing + (forward - m_facing) * dt;
            if (glm::length(turned) > kPodiumShortest)
                m_facing = glm::normalize(turned);
        }
    }
    m_right = glm::normalize(glm::vec3(m_facing.y, -m_facing.x, 0.0f));

    if (m_podiumHandle->GetGrabbed())
    {
        const glm::vec3 handle = m_podiumHandle->GetPosition();
        m_podiumOffset.y = handle.z - head.z;
        m_podiumOffset.x =
            std::max(0.0f, (handle.x - head.x) * forward.x + (handle.y - head.y) * forward.y);
    }

    glm::vec3 p(head.x + m_podiumOffset.x * m_facing.x, head.y + m_podiumOffset.x * m_facing.y,
                head.z + m_podiumOffset.y + m_podiumOffset.x * m_facing.z);
    const glm::vec3 up = glm::cross(m_right, m_facing);
    m_frame = glm::mat4(glm::vec4(m_right, 0.0f), glm::vec4(m_facing, 0.0f), glm::vec4(up, 0.0f),
                        glm::vec4(p - glm::vec3(0.0f, 0.0f, 0.02f), 1.0f));
    const bool fixed = ConfigManager::GetBoolVariable("toggleFixedLocation");
    Show("resetPosition", fixed);

    glm::mat4 handleRotation(1.0f);
    if (fixed)
    {
        if (m_podiumHandle->GetPosition() == glm::vec3(0.0f))
            m_podiumHandle->SetTransform(p, glm::mat4(1.0f));
        else
            p = m_podiumHandle->GetPosition();
        handleRotation = m_podiumHandle->GetRotation();
        m_frame = glm::mat4(
            handleRotation[0], handleRotation[1], handleRotation[2],
            glm::vec4(p + glm::vec3(handleRotation * glm::vec4(0.0f, 0.05f, -0.02f, 0.0f)), 1.0f));
    }
    m_position = p;

    Billboard(m_captions[MovePodium], m_captionSizes[MovePodium],
              p + glm::vec3(handleRotation * glm::vec4(0.0f, 0.0f, 0.04f, 1.0f)), 0.0005f);

    if (m_baseModel)
    {
        m_baseModel->m_localMatrices.front() = m_frame;
        m_baseModel->MarkTransformDirty();
    }
    m_frame[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);

    if (m_mode == Recorder)
    {
        DrawIcon(m_previousIcon, 130.0f, 0.6f);
        DrawIcon(m_nextIcon, 120.0f, 0.6f);
        DrawIcon(m_previousIcon, 60.0f, 0.6f);
        DrawIcon(m_nextIcon, 50.0f, 0.6f);
        DrawCaption(m_captions[Scripts], 125.0f, 0.6f, 0.05f, m_captionSizes[Scripts]);
        DrawCaption(m_captions[Slides], 55.0f, 0.6f, 0.05f, m_captionSizes[Slides]);
    }

    if (m_showSlides)
        if (ImageArc* arc = m_services->GetImageArc())
        {
            ImageRender* render = m_services->GetImageRender();
            const size_t n = render ? render->GetActiveRenders(false).size() : 0;
            arc->SetPanelCount(int(std::min<size_t>(5, n)));
            arc->SetCenter(p);
            arc->SetOrientation(m_frame);
            arc->SetRadius(0.6f);
        }

    const bool recording = narration == kNarrationRecording;
    const bool playing = narration == kNarrationPlaying;
    Button("record").SetColor(recording ? malibu : cerise);
    Button("togglePlay").SetColor(playing ? malibu : cerise);
    Button("togglePlay").SetLabel(playing ? "Playing" : "Paused");
    Button("autoScroll").SetColor(m_services->GetAutoScroll() ? malibu : cerise);
    if (narration == kAwaitingSave)
    {
        Show("recordAccept", true);
        Show("recordDecline", true);
    }
    Button("record").SetLabel(recording ? "Stop Recording" : "Start Recording");

    for (auto& [id, button] : m_buttons)
        button->SetFrame(m_frame);

    m_secondHandPosition += glm::vec3(m_secondHandRotation * glm::vec4(0.1f, -0.01f, 0.05f, 1.0f));
    PodiumButton& reset = Button("resetPosition");
    reset.SetExplicitPosition(m_secondHandPosition);
    reset.SetFrame(m_secondHandRotation);

    if (!fixed)
        m_podiumHandle->SetTransform(p, glm::mat4(1.0f));
    QueueHandle(*m_podiumHandle);

    if (m_services->IsTeleprompterVisible())
        DragHandle(*m_teleprompterHandle, 75.0f, MoveTeleprompter, dt, true);
    const DroneCamera* drone = m_services->GetDroneCamera();
    if (drone && drone->GetIsDroneEnabled() && m_mode != Viewer)
        DragHandle(*m_studioCameraHandle, 90.0f, MoveStudioCamera, dt, false);

    PodiumButton& fastForward = Button("toggleFastForward");
    if (fastForward.GetSphere()->GetGrabbed())
    {
        fastForward.SetColor(malibu);
        m_services->FastForward();
    }
    else
        fastForward.SetColor(cerise);

    Show("resetTeleprompterPosition", m_services->IsTeleprompterVisible());

    if (m_buttonModel)
    {
        m_buttonModel->m_localMatrices.clear();
        for (const char* part : k_buttonParts)
            if (SceneNode* node = m_buttonModel->FindByName(part);
                node && !node->m_renderProxies.empty())
                node->m_renderProxies.front().ClearInstanceColors();
    }
    int index = 0;
    for (auto& [id, button] : m_buttons)
        button->Update(p, index++);
}

void Podium::Draw(RenderQueue& queue)
{
    if (!m_services || !m_baseModel || !m_baseModel->m_visible)
        return;
    const Qe::Camera* camera = m_services->GetCamera();
    if (!camera)
        return;
    queue.Add(m_baseModel.get());
    queue.Draw(camera);
    if (!m_buttonModel || m_buttonModel->m_localMatrices.empty())
        return;
    const size_t count = m_buttonModel->m_localMatrices.size();
    for (const char* part : k_buttonParts)
    {
        SceneNode* node = m_buttonModel->FindByName(part);
        if (!node || node->m_renderProxies.empty() || !node->m_renderProxies.front().m_mesh)
            continue;
        RenderProxy& proxy = node->m_renderProxies.front();
        const glm::mat4 local = node->m_localMatrices.front();
        m_instanceMatrices.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_instanceMatrices[i] = m_buttonModel->m_localMatrices[i] * local;
        while (proxy.m_colors.size() < count)
            proxy.m_colors.emplace_back(1.0f);
        IMesh& mesh = *proxy.m_mesh;
        mesh.SetInstanceCount(int32_t(count));
        mesh.SetInstanceColors(glm::value_ptr(proxy.m_colors.front()));
        mesh.SetInstanceMatrices(glm::value_ptr(m_instanceMatrices.front()));
        mesh.UploadInstanceColors();
        mesh.UploadInstanceMatrices();
        queue.Add(node);
        queue.Draw(camera);
    }
}
