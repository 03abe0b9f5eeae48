#include "keyframes/KeyFrameManager.h"

#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRModeServices.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "studio/DroneCamera.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <iterator>
#include <vector>

namespace
{
int Modulo(int value, int count)
{
    return ((value % count) + count) % count;
}
} // namespace

KeyFrameManager::KeyFrameManager(KeyFrameServices* core)
    : m_core(core), m_cameraTrack(std::make_shared<CameraTrack>(core)),
      m_worldStateTrack(std::make_shared<WorldStateTrack>(core)),
      m_rotationHandle(std::make_shared<InteractiveSphere>())
{
    m_rotationHandle->SetEnabled(false);
    if (ObjectScene* scene = core ? core->GetObjectScene() : nullptr)
        scene->AddObject(m_rotationHandle, "Default");
}

void KeyFrameManager::SetShowRotationHandle(bool show)
{
    m_showRotationHandle = show;
    m_rotationHandle->SetEnabled(show);
}

// The third column of the handle's model matrix.
static glm::vec3 ArrowOf(const InteractiveSphere& handle)
{
    return glm::vec3(handle.GetModelMatrix()[2]);
}

glm::vec3 KeyFrameManager::GetRotationDirection() const
{
    KeyFrameProject* project = m_core ? m_core->GetProject() : nullptr;
    const ITransformation* placement = project ? project->GetTransformation() : nullptr;
    if (!placement)
        return glm::vec3(0.0f);
    return glm::normalize(
        glm::vec3(placement->GetInverseTransform() * glm::vec4(ArrowOf(*m_rotationHandle), 0.0f)));
}

void KeyFrameManager::DrawRotationHandle(const glm::vec3& p, const glm::vec3& arrow, bool held)
{
    GeometryRenderer* renderer = m_core->GetGeometryRenderer();
    if (!renderer)
        return;
    const glm::vec4 accent = GUILoader::Instance().GetColorVariable("Accent") * 255.0f;
    const glm::ivec4 c(int(accent.r), int(accent.g), int(accent.b), 255);
    if (held)
        renderer->AddVertex(p, 0.007f, glm::ivec4(255, 175, 0, 255));
    renderer->AddVertex(p, 0.005f, c);
    renderer->EmitPoints();
    glm::vec3 d = glm::normalize(arrow);
    if (std::isnan(d.x))
        d = glm::vec3(0.0f, 0.0f, -1.0f);
    renderer->AddVertex(p, 0.002f, c);
    renderer->AddVertex(p + 0.05f * d, 0.002f, c);
    renderer->EmitLines();
    renderer->AddVertex(p + 0.04f * d, 0.007f, c);
    renderer->AddVertex(p + 0.055f * d, 0.0001f, c);
    renderer->EmitCylinders();
    LabelTextureFactory* labels = m_core->GetLabelTextureFactory();
    if (!labels)
        return;
    TextEngine& text = TextEngine::Instance();
    const int32_t font = text.GetFontStyle("Large");
    if (!m_labelTexture)
    {
        // Measured and made at the first draw, once the fonts and GL are there.
        m_labelSize = text.MeasureText("Pivot Point", font);
        m_labelTexture =
            labels->GetLabelTexture("Pivot Point", glm::vec4(255.0f),
                                    glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), font, &m_labelSize, true);
    }
    if (!m_labelTexture)
        return;
    renderer->SetBillboardTexture(m_labelTexture, m_labelSize, m_labelSize / 2);
    renderer->AddVertex(p - 0.025f * d, 0.00025f, glm::ivec4(255, 255, 255, 255));
    renderer->EmitBillboards();
}

void KeyFrameManager::UpdateRotationHandle()
{
    KeyFrameProject* project = m_core ? m_core->GetProject() : nullptr;
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    if (!placement)
        return;
    InteractiveSphere& handle = *m_rotationHandle;
    const glm::vec3 p = handle.GetPosition();
    const bool held = handle.GetGrabbed();
    if (m_showRotationHandle && !m_isCapturing && !m_isCapturingPreview)
        DrawRotationHandle(p, ArrowOf(handle), held);
    if (held)
    {
        m_handleHeld = true;
        return;
    }
    if (m_handleHeld)
    {
        // Just released: the turn's point and axis go into the shared state, and the key
        // frame at the cursor is recorded again with them.
        m_handleHeld = false;
        if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        {
            client->UpdateRotationPoint(placement->WorldToLocal(p));
            client->UpdateRotationDirection(GetRotationDirection());
        }
        m_worldStateTrack->AddKeyFrame(m_time, 0, false);
        return;
    }
    // Otherwise the handle follows the live world state.
    const StateSync::WorldState* world = m_core->GetWorldState();
    if (!world)
        return;
    using B = StateSync::WorldStateBlock;
    const glm::vec3 position = placement->LocalToWorld(world->Get<glm::vec3>(B::RotationPoint));
    const glm::vec3 direction(placement->GetCorrectedTransform() *
                              glm::vec4(world->Get<glm::vec3>(B::RotationDirection), 0.0f));
    glm::mat4 rotation(1.0f);
    // No axis stored yet (or none that can be normalised): the handle stays upright.
    const float length = glm::length(direction);
    if (length > 0.0f && std::isfinite(length))
    {
        const glm::vec3 axis = direction / length;
        const glm::vec3 turn(-axis.y, axis.x, 0.0f);
        if (glm::length(turn) > 0.0f)
            rotation =
                glm::rotate(glm::mat4(1.0f), std::acos(std::clamp(axis.z, -1.0f, 1.0f)), turn);
        else if (axis.z < 0.0f)
            // Straight down: half a turn about x (the turn's own axis vanishes).
            rotation = glm::rotate(glm::mat4(1.0f), glm::pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    }
    handle.SetFromMatrix(glm::translate(glm::mat4(1.0f), position) * rotation);
}

ITrack& KeyFrameManager::PlayingTrack() const
{
    if (m_playIntroSequence)
        return *m_cameraTrack;
    return *m_worldStateTrack;
}

void KeyFrameManager::SetTime(int32_t time, bool apply)
{
    if (time < 0)
        return;
    m_lastTime = m_time;
    m_time = time;
    UpdateTotalTime();
    if (apply)
        PlayingTrack().SetTime(m_time);
    LoadFrameForTime();
}

int32_t KeyFrameManager::GetEndTime() const
{
    int32_t end = std::max(0, m_worldStateTrack->GetEndTime());
    if (m_playIntroSequence)
        end = std::max(end, m_cameraTrack->GetEndTime());
    return end;
}

std::shared_ptr<ITrack> KeyFrameManager::GetKeyFrameTrack(int index) const
{
    if (index == 0)
        return m_cameraTrack;
    if (index == 1)
        return m_worldStateTrack;
    return nullptr;
}

KeyFrameSpan KeyFrameManager::GetKeyFrameTime(int index) const
{
    const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index);
    return track ? track->GetKeyFrameSpan(m_time) : KeyFrameSpan{};
}

void KeyFrameManager::JumpTimeToKeyFrame(int index, bool forward)
{
    const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index);
    if (!track)
        return;
    const std::map<int32_t, int32_t> keyFrames = track->GetKeyFrames();
    if (keyFrames.empty())
        return;
    int32_t target = 0;
    if (forward)
    {
        const auto next = keyFrames.upper_bound(m_time);
        target = next != keyFrames.end() ? next->first : keyFrames.begin()->first;
    }
    else
    {
        const auto at = keyFrames.lower_bound(m_time);
        target = at != keyFrames.begin() ? std::prev(at)->first : std::prev(keyFrames.end())->first;
    }
    SetTime(target, true);
}

void KeyFrameManager::SetTimeAndMoveKeyFrame(int index, int32_t newTime)
{
    const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index);
    if (!track)
        return;
    const KeyFrameSpan span = track->GetKeyFrameSpan(m_time);
    const int64_t diff = int64_t(newTime) - m_time;
    const int64_t to = span.time + diff;
    if (span.time < 0 || to < 0 || to > INT32_MAX ||
        !track->MoveKeyFrame(span.time, int32_t(to), span.hold))
        return;
    if (newTime >= 0)
    {
        m_lastTime = m_time;
        m_time = newTime;
        UpdateTotalTime();
        LoadFrameForTime();
    }
    // Every key frame after the moved one follows it; moving toward the later ones starts
    // from the last, so that none runs into its neighbour.
    const std::map<int32_t, int32_t> keyFrames = track->GetKeyFrames();
    std::vector<std::pair<int32_t, int32_t>> later(keyFrames.upper_bound(int32_t(to)),
                                                   keyFrames.end());
    if (diff > 0)
        std::reverse(later.begin(), later.end());
    if (diff != 0)
        for (const auto& [time, hold] : later)
            track->MoveKeyFrame(time, int32_t(time + diff), hold);
}

void KeyFrameManager::DeleteCurrentKeyFrame(int index)
{
    if (const std::shared_ptr<ITrack> track = GetKeyFrameTrack(index))
        track->DeleteKeyFrame(m_time);
}

void KeyFrameManager::DeleteAllKeyFrames()
{
    m_worldStateTrack->DeleteAllKeyFrames();
    if (KeyFrameProject* project = m_core ? m_core->GetProject() : nullptr)
        if (KeyFrameRoi* roi = project->GetROIManager())
            roi->ResetROI();
    m_lastTime = m_time;
    m_time = 0;
    UpdateTotalTime();
    PlayingTrack().SetTime(0);
    LoadFrameForTime();
}

void KeyFrameManager::ResetUserKeyFrames()
{
    m_worldStateTrack->DeleteAllKeyFrames();
    m_totalTime = 10000;
    m_playKeyFrameSequence = false;
    m_time = 0;
    m_menusDirty = {true, true};
    m_previewReady = false;
}

void KeyFrameManager::InjectDB(const ProjectIO::DBAccessor& store)
{
    m_db = store;
    m_worldStateTrack->Load(m_db);
}

void KeyFrameManager::SetPlayIntroSequence(bool play)
{
    m_playIntroSequence = play;
    if (!play)
        SetTime(0, false);
}

void KeyFrameManager::SetPlayKeyFrameSequence(bool play)
{
    m_playKeyFrameSequence = play;
    if (play)
        m_keyFramesActive = true;
    else
        m_time -= m_time % 100;
}

static RenderSchemes::Render::FloatSlider* PerformanceSlider(KeyFrameProject* project)
{
    RenderSchemes* schemes = project->GetRenderSchemes();
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    return render ? render->FindFloatSlider("Performance") : nullptr;
}

void KeyFrameManager::SaveStrideAndFoveation(KeyFrameProject* project)
{
    if (!project)
        return;
    const int slot = project->GetIsAttached() ? 1 : 0;
    if (RenderSchemes::Render::FloatSlider* slider = PerformanceSlider(project))
    {
        m_savedPerformance[slot] = slider->value;
        slider->value = slider->min;
    }
    m_savedFoveation[slot] = project->GetIsFoveatedEnabled();
    m_foveationSaved[slot] = true;
}

void KeyFrameManager::RecoverStrideAndFoveation(KeyFrameProject* project)
{
    if (!project)
        return;
    const int slot = project->GetIsAttached() ? 1 : 0;
    RenderSchemes::Render::FloatSlider* slider = PerformanceSlider(project);
    if (m_savedPerformance[slot] != -1.0f && slider)
    {
        slider->value = m_savedPerformance[slot];
        m_savedPerformance[slot] = -1.0f;
    }
    // Only a saved state comes back: a capture that saved nothing leaves the user's
    // foveation as it is.
    if (m_foveationSaved[slot])
    {
        project->SetFoveated(m_savedFoveation[slot]);
        m_foveationSaved[slot] = false;
    }
}

void KeyFrameManager::SetIsCapturing(bool capturing)
{
    m_isCapturing = capturing;
    const bool highQuality = ConfigManager::GetBoolVariable("useHighDataQuality");
    KeyFrameProject* projects[2] = {m_core ? m_core->GetProject() : nullptr,
                                    m_core ? m_core->GetAttachedProject() : nullptr};
    if (!capturing)
    {
        m_time -= m_time % 100;
        for (KeyFrameProject* project : projects)
        {
            if (!project)
                continue;
            if (OctreeDriver* octree = project->GetOctree())
                octree->SetForceHighRes(false);
            RecoverStrideAndFoveation(project);
        }
    }
    else if (highQuality && projects[0] && projects[0]->GetOctree())
    {
        if (m_core)
            m_core->CloseMenusForCapture();
        for (KeyFrameProject* project : projects)
        {
            if (!project)
                continue;
            if (OctreeDriver* octree = project->GetOctree())
                octree->SetForceHighRes(true);
            SaveStrideAndFoveation(project);
            project->SetFoveated(false);
        }
    }
    if (highQuality && m_core)
        if (VRModeServices* selector = m_core->GetVRSelector())
            selector->TrySetState(0);
}

void KeyFrameManager::SetAreMenusDirty(bool left, bool right)
{
    m_menusDirty = {left, right};
    if (left || right)
        UpdateTotalTime();
}

void KeyFrameManager::UpdateTotalTime()
{
    const int64_t margin = int64_t(float(m_totalTime) * 0.05f);
    const int64_t total =
        std::max({int64_t(10000), m_time + margin, m_worldStateTrack->GetEndTime() + margin});
    m_totalTime = int32_t(std::min<int64_t>(total, INT32_MAX));
}

void KeyFrameManager::LoadFrameForTime()
{
    // Every project is a volume; one of another kind would have no frames.
    KeyFrameProject* volume = m_core ? m_core->GetProject() : nullptr;
    if (!volume)
        return;
    KeyFrameProject* attached = m_core->GetAttachedProject();
    const float seconds = float(m_time) * 0.001f;
    const int frame = int(volume->GetFrameHzValue() * seconds);
    if (!attached)
    {
        // A volume without frames has none to load.
        if (frame >= 0 && volume->GetFrameCount() > 0)
            volume->LoadFrame(Modulo(frame, volume->GetFrameCount()), true);
        return;
    }
    const int count = std::max(volume->GetFrameCount(), attached->GetFrameCount());
    if (count <= 0)
        return;
    if (frame >= 0)
        volume->LoadFrame(Modulo(frame, count), true);
    const int attachedFrame = int(attached->GetFrameHzValue() * seconds);
    if (attachedFrame >= 0)
        attached->LoadFrame(Modulo(attachedFrame, count), true);
}

void KeyFrameManager::DrawKeyFrames()
{
    m_worldStateTrack->DrawKeyFrames(m_time);
}

void KeyFrameManager::OnPreviewFrame(const Raster& picture)
{
    // The picture goes up on the main thread, at the front of the pool's work.
    std::weak_ptr<int> alive = m_alive;
    TaskManager::GetInstance().AddPriorityTask(TaskManager::Task(
        [this, alive, picture](TaskManager::Task::Completion& done)
        {
            done = [this, alive, picture]
            {
                if (alive.lock())
                    UploadPreview(picture);
            };
        }));
}

void KeyFrameManager::UploadPreview(const Raster& picture)
{
    // The callback's own picture: the capture's last picture may be another receiver's.
    const glm::ivec3 size = picture.GetSize();
    const uint64_t bytes = picture.GetBytesPerVoxel();
    if (!picture.Valid() || size.x < kPreviewFrame || size.y < kPreviewFrame ||
        (bytes != 3 && bytes != 4))
        return;
    auto& gl = OpenGL::Get();
    if (!m_previewTexture)
    {
        m_previewTexture = Qe::Texture::Create();
        m_previewTexture->Bind(0);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    m_previewTexture->Bind(0);
    m_previewTexture->m_width = uint32_t(size.x);
    m_previewTexture->m_height = uint32_t(size.y);
    // Rows are padded to 4 bytes, as GL reads them by default.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, size.x, size.y, 0, bytes == 4 ? GL_RGBA : GL_RGB,
                  GL_UNSIGNED_BYTE, picture.GetData());
    // A 12-pixel frame of (49, 100, 121) around it, written as four strips from the lower
    // left.
    const int f = kPreviewFrame;
    const int longest = std::max(size.x, size.y);
    std::vector<uint8_t> frame(size_t(longest) * size_t(f) * 3);
    for (size_t i = 0; i < frame.size(); i += 3)
    {
        frame[i] = 49;
        frame[i + 1] = 100;
        frame[i + 2] = 121;
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int strips[4][4] = {{0, 0, size.x, f},
                              {0, 0, f, size.y},
                              {0, size.y - f, size.x, f},
                              {size.x - f, 0, f, size.y}};
    for (const auto& s : strips)
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, s[0], s[1], s[2], s[3], GL_RGB, GL_UNSIGNED_BYTE,
                         frame.data());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_previewTexture->Unbind();
    m_previewReady = true;
}

void KeyFrameManager::Update(float dt)
{
    if (!m_keyFramesActive)
        return;
    // A requested preview: the next frame is rendered for it off screen.
    if (m_isCapturingPreview && m_core)
        if (CaptureManager* capture = m_core->GetCaptureManager())
        {
            std::weak_ptr<int> alive = m_alive;
            capture->SetReciever(std::make_shared<CallbackCaptureReciever>(
                glm::ivec2(kPreviewWidth, kPreviewHeight), false,
                [this, alive](Raster picture)
                {
                    if (alive.lock())
                        OnPreviewFrame(picture);
                }));
        }
    VRModeServices* selector = m_core ? m_core->GetVRSelector() : nullptr;
    if (m_playIntroSequence || m_playKeyFrameSequence)
    {
        PlayingTrack().SetTime(m_time);
        const float x = dt * 1000.0f + m_carry;
        const int32_t step = int32_t(x);
        m_time += step;
        m_carry = x - float(step);
        if (selector && selector->ShouldUseVirtualDisplay() && !m_playIntroSequence)
            DrawKeyFrames();
        if (m_time > PlayingTrack().GetEndTime())
            m_time = 0;
        LoadFrameForTime();
    }
    else if (!m_isCapturing && !m_isCapturingPreview && !m_shouldStartCapture)
        DrawKeyFrames();
    UpdateRotationHandle();
}

void KeyFrameManager::ResetCameraTransformation()
{
    m_playIntroSequence = false;
    if (!m_core)
        return;
    Qe::Camera* camera = m_core->GetCamera();
    Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    if (!camera || !world)
        return;
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    const int mode = client ? client->GetState() : 0;
    VRModeServices* selector = m_core->GetVRSelector();
    const bool virtualDisplay = selector && selector->ShouldUseVirtualDisplay();
    if (!virtualDisplay && mode != 2)
    {
        world->SetRotation(0.0f);
        camera->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
        world->SetTranslation(glm::vec3(0.0f, -1.5f, 1.5f));
        return;
    }
    DroneCamera* drone = m_core->GetDroneCamera();
    if (m_isCapturing || mode == 2 || (drone && drone->GetIsDroneEnabled()))
        return;

    float top = 0.0f;
    if (KeyFrameProject* project = m_core->GetProject())
        if (ITransformation* placement = project->GetTransformation())
        {
            placement->ResetPlacement();
            glm::vec3 low, high;
            placement->GetBoundingBox(low, high);
            top = placement->LocalToWorld(high).y;
        }
    const float z = selector && selector->GetCurrentState() == 2 ? world->GetTranslation().z : 0.0f;

    const glm::vec3 f = camera->GetForward();
    glm::vec2 flat(f.x, f.y);
    const float length = glm::length(flat);
    if (length > 0.0f)
    {
        flat /= length;
        const float a = std::acos(std::clamp(flat.y, -1.0f, 1.0f));
        const bool turnsBack =
            std::abs(1.0f - (flat.x * std::sin(a) + flat.y * std::cos(a))) < 0.0001f &&
            std::abs(flat.y * std::sin(a) - flat.x * std::cos(a)) < 0.0001f;
        world->SetRotation(turnsBack ? world->GetRotation() + a : world->GetRotation() - a);
    }
    world->SetTranslation(glm::vec3(0.0f, 0.0f, z));
    const glm::vec3 p = world->GetTrackedWorldPosition();
    world->SetTranslation(glm::vec3(-p.x, -p.y - (top + 0.5f), z));
}
