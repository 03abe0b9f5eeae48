#include "studio/DroneCamera.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/raster/Raster.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "studio/ImageRender.h"

#include <cmath>

namespace
{
using DB = StateSync::WorldStateBlock;

constexpr int kDronePlaying = 2;
constexpr int kDroneRecording = 1;
constexpr int kDroneConnected = 2;
constexpr int kDronePaused = 4;
// Below this a frame axis has no direction.
constexpr float kDroneShortest = 1e-6f;
constexpr float kMouthScale = 1.0f / 8192.0f;

bool DroneFinite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

glm::vec3 ReadPosition()
{
    glm::vec3 position = ConfigManager::GetVec3Variable("lastDronePosition");
    if (!DroneFinite(position))
    {
        ConfigManager::ResetVariable("lastDronePosition");
        position = ConfigManager::GetVec3Variable("lastDronePosition");
        if (!DroneFinite(position))
            position = glm::vec3(0.0f, 1.5f, 0.0f);
    }
    return position;
}

// The frame that carries the teleprompter: columns x, y (towards the focus), z.
std::optional<glm::mat3> CarryingFrame(const glm::vec3& position, const glm::vec3& focus)
{
    const glm::vec3 toFocus = focus - position;
    const glm::vec2 side(toFocus.y, -toFocus.x);
    if (glm::length(toFocus) < kDroneShortest || glm::length(side) < kDroneShortest)
        return std::nullopt;
    const glm::vec3 y = glm::normalize(toFocus);
    const glm::vec3 x = glm::normalize(glm::vec3(y.y, -y.x, 0.0f));
    const glm::vec3 z = glm::normalize(glm::cross(y, x));
    return glm::mat3(x, y, z);
}
} // namespace

DroneCamera::DroneCamera(DroneCameraServices* services)
    : m_services(services), m_mirrorFBO(std::make_unique<Qe::FBO>())
{
    if (!m_services)
        return;
    m_dronePosition = ReadPosition();
    m_model = m_services->LoadModel("models/DroneCamera/CameraModel.bdae");
    if (ImageRender* render = m_services->GetImageRender())
    {
        auto panel = std::make_shared<ImagePanel>();
        panel->SetSource(2);
        panel->SetTexture(Qe::Texture::Create(), glm::vec2(0.0f));
        panel->SetInteractive(false);
        render->AddRender(panel);
    }
}

DroneCamera::~DroneCamera()
{
    if (!m_services)
        return;
    // A set saves the settings and tells the host.
    ConfigManager::SetVec3Variable("lastDronePosition", m_dronePosition);
}

std::optional<glm::mat4> DroneCamera::Frame(const glm::vec3& position, const glm::vec3& focus)
{
    const glm::vec3 toFocus = focus - position;
    const glm::vec2 side(-toFocus.y, toFocus.x);
    if (!DroneFinite(toFocus) || glm::length(toFocus) < kDroneShortest ||
        glm::length(side) < kDroneShortest)
        return std::nullopt;
    const glm::vec3 f = glm::normalize(toFocus);
    const glm::vec3 r = glm::normalize(glm::vec3(-f.y, f.x, 0.0f));
    const glm::vec3 u = glm::normalize(glm::cross(f, r));
    return glm::mat4(glm::vec4(r, 0.0f), glm::vec4(u, 0.0f), glm::vec4(f, 0.0f),
                     glm::vec4(position, 1.0f));
}

glm::mat4 DroneCamera::GetTransform() const
{
    if (const std::optional<glm::mat4> frame = Frame(m_dronePosition, m_focusPoint))
        m_lastTransform = *frame;
    else if (DroneFinite(m_dronePosition))
        // Straight above or below the focus: the last axes at the current position.
        m_lastTransform[3] = glm::vec4(m_dronePosition, 1.0f);
    return m_lastTransform;
}

void DroneCamera::SetDroneEnabled(bool enabled)
{
    if (enabled == m_isDroneEnabled)
        return;
    const bool capturing = m_services && m_services->IsCapturingMovie();
    if (enabled)
    {
        if (capturing)
            return;
        if (m_services)
        {
            m_captureReceiver = m_services->CreateCaptureReceiver(
                glm::ivec2(m_captureSize.m_framebufferWidth, m_captureSize.m_framebufferHeight));
            m_services->InstallCaptureReceiver(m_captureReceiver);
        }
        m_isDroneEnabled = true;
        return;
    }
    m_isDroneEnabled = false;
    if (m_services && !capturing)
        m_services->InstallCaptureReceiver(nullptr);
}

void DroneCamera::SetDronePosition(const glm::vec3& position)
{
    if (!DroneFinite(position))
        return;
    if (m_services)
    {
        const glm::vec3 t = m_services->GetTeleprompterPosition();
        const glm::vec3 d = t - m_dronePosition;
        const glm::mat3 before =
            CarryingFrame(m_dronePosition, m_focusPoint).value_or(glm::mat3(1.0f));
        const glm::vec3 local = glm::transpose(before) * d;
        const std::optional<glm::mat3> after = CarryingFrame(position, m_focusPoint);
        const glm::vec3 turned = after ? *after * local : local;
        const float distance = glm::length(d);
        if (glm::length(turned) > kDroneShortest && DroneFinite(turned))
            m_services->SetTeleprompterPosition(position + glm::normalize(turned) * distance);
        else
            m_services->SetTeleprompterPosition(position + d);
    }
    m_dronePosition = position;
}

void DroneCamera::SetFocusMode(int mode)
{
    m_focusMode = mode;
    if (!m_services)
        return;
    const std::optional<glm::vec3> origin = m_services->GetProjectOrigin();
    if (mode == 1 && origin)
        m_focusPoint = *origin;
    else if (mode != 1)
        if (Qe::VRWorldTransform* world = m_services->GetVRWorldTransform())
            m_focusPoint = world->GetAnchorWorldPosition();
}

void DroneCamera::Update()
{
    if (m_model)
        m_model->m_visible = m_isDroneEnabled && !m_isViewerTooClose;
    if (!m_services)
        return;
    const bool capturing = m_services->IsCapturingMovie();
    ImageRender* render = m_services->GetImageRender();
    std::shared_ptr<ImagePanel> panel;
    if (render)
        if (const auto renders = render->GetRendersOfSource(2); !renders.empty())
            panel = renders.front().panel;
    if (panel)
        panel->SetVisible(m_isDroneEnabled && !capturing);
    m_shouldDrawAvatarMesh = false;
    if (m_shouldEnableDrone)
    {
        SetDroneEnabled(true);
        m_shouldEnableDrone = false;
        return;
    }
    if (!m_isDroneEnabled)
        return;

    const int narration = m_services->GetNarrationState();
    const int client = m_services->GetClientState();
    const bool playing = narration == kDronePlaying;
    const bool recording = narration == kDroneRecording;
    const bool connected = client == kDroneConnected;
    const StateSync::WorldState* world = m_services->GetWorldState();
    Qe::VRWorldTransform* vr = m_services->GetVRWorldTransform();
    const glm::mat4 recordedHead =
        world ? world->Get<glm::mat4>(DB::HeadTransform) : glm::mat4(1.0f);
    glm::vec3 head = vr ? vr->GetTrackedWorldPosition() : glm::vec3(0.0f);
    if (playing && !connected && DroneFinite(glm::vec3(recordedHead[3])))
        head = glm::vec3(recordedHead[3]);

    if (m_services->GetProjectOrigin())
        m_services->SetFakeHeadPosition(m_dronePosition);
    if (m_isCaptureSizeDirty)
    {
        if (m_captureSize.m_framebufferWidth == 0 || m_captureSize.m_framebufferHeight == 0)
        {
            m_captureSize.m_framebufferWidth = m_captureSize.m_windowWidth = k_defaultCaptureWidth;
            m_captureSize.m_framebufferHeight = m_captureSize.m_windowHeight =
                k_defaultCaptureHeight;
        }
        if (m_captureReceiver)
            m_services->ResizeCaptureReceiver(
                *m_captureReceiver,
                glm::ivec2(m_captureSize.m_framebufferWidth, m_captureSize.m_framebufferHeight));
        m_isCaptureSizeDirty = false;
    }

    if (m_focusMode == 1)
    {
        if (const std::optional<glm::vec3> origin = m_services->GetProjectOrigin())
            m_focusPoint = *origin;
    }
    else if (DroneFinite(head))
        m_focusPoint = head;

    if (recording)
        m_dronePosition = m_savedDronePosition;
    else
    {
        m_savedFocusPoint = m_focusPoint;
        m_savedDronePosition = m_dronePosition;
    }

    const glm::mat4 transform = GetTransform();
    if (Qe::Camera* camera = m_services->GetCamera())
    {
        if ((!playing || connected) && (capturing || recording))
        {
            camera->SetPosition(m_savedDronePosition);
            const glm::vec3 look = m_savedFocusPoint - m_savedDronePosition;
            camera->SetDirection(glm::length(look) > kDroneShortest ? glm::normalize(look)
                                                                    : glm::vec3(transform[2]));
        }
        else
        {
            camera->SetPosition(m_dronePosition);
            camera->SetDirection(glm::vec3(transform[2]));
            if (m_model)
            {
                m_model->MarkTransformDirty();
                m_model->m_localMatrices.front() = transform;
            }
        }
    }
    m_isViewerTooClose = glm::distance(head, m_dronePosition) < k_tooClose;

    DrawOwnAvatar(playing, recording, capturing, connected);
    if (panel)
    {
        panel->SetVisible(!m_isViewerTooClose);
        UpdateMirror(transform, recording);
    }
}

void DroneCamera::DrawOwnAvatar(bool playing, bool recording, bool capturing, bool connected)
{
    const glm::vec4 accent = m_services->GetColorVariable("AccentSolid") * 255.0f;
    glm::ivec3 colour(int(accent.r), int(accent.g), int(accent.b));
    if (connected || (playing && capturing) || recording)
    {
        const auto argb = uint32_t(ConfigManager::GetIntVariable("avatarColorARGB"));
        colour = glm::ivec3(int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff));
    }
    float mouth = (!playing || capturing) ? m_services->GetUserAmplitude(0) * kMouthScale : 0.0f;
    const int client = m_services->GetClientState();
    if (client == kDroneConnected || client == kDronePaused)
        mouth = m_services->GetCaptureAmplitude() * kMouthScale;
    if (!std::isfinite(mouth))
        mouth = 0.0f;
    const int emotion = ConfigManager::GetIntVariable("avatarEmotion");

    glm::mat4 pose(1.0f);
    if (Qe::VRWorldTransform* vr = m_services->GetVRWorldTransform())
    {
        pose = vr->GetMatrix();
        pose[3] = glm::vec4(vr->GetTrackedWorldPosition(), 1.0f);
    }
    if (playing && capturing)
        if (const StateSync::WorldState* world = m_services->GetWorldState())
            pose = world->Get<glm::mat4>(DB::HeadTransform);

    if (m_services->HasOwnAvatarModel())
    {
        m_shouldDrawAvatarMesh = true;
        m_avatarMouthOpen = mouth;
    }
    else if (GeometryRenderer* renderer = m_services->GetGeometryRenderer())
        renderer->DrawAvatarHead(colour, pose, mouth, true, emotion);
}

void DroneCamera::UpdateMirror(const glm::mat4& frame, bool recording)
{
    std::shared_ptr<ImagePanel> panel =
        m_services->GetImageRender()->GetRendersOfSource(2).front().panel;
    Raster picture = m_services->GetLastRaster();
    if (picture.Valid() &&
        (picture.GetDataType() == Raster::R8 || picture.GetDataType() == Raster::RGB8 ||
         picture.GetDataType() == Raster::RGBA8))
    {
        if (picture.GetDataType() == Raster::R8)
            picture = Raster::Combine(picture, picture, picture);
        const bool alpha = picture.GetDataType() == Raster::RGBA8;
        const glm::ivec3 size = picture.GetSize();
        m_mirrorFBO->Resize(size.x, size.y);
        if (const Qe::TexturePtr& texture = m_mirrorFBO->GetColorTexture())
        {
            auto& gl = OpenGL::Get();
            texture->Bind(0);
            gl.TexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_SRGB8_ALPHA8 : GL_SRGB8, size.x, size.y, 0,
                          alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, picture.GetData());
            texture->Unbind();
            panel->SetTexture(texture, glm::vec2(size.x, size.y));
        }
        float scale = ConfigManager::GetFloatVariable("mirrorSize");
        if (!std::isfinite(scale))
            scale = 1.0f;
        panel->SetScale(scale);
    }
    if (recording)
        return;
    const glm::vec3 r(frame[0]), u(frame[1]), f(frame[2]);
    panel->SetTransform(glm::mat4(glm::vec4(r, 0.0f), glm::vec4(f, 0.0f), glm::vec4(u, 0.0f),
                                  glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)));
    const float h = panel->GetHeightVector().z;
    panel->SetPosition(m_dronePosition + (0.01f - h) * u - 0.075f * f);
}
