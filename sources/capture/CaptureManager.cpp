#include "capture/CaptureManager.h"

#include "capture/CallbackCaptureReciever.h"

#include "capture/CaptureServices.h"
#include "capture/DroneCaptureReciever.h"
#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "qeframework/qescene/Camera.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "studio/DroneCamera.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <string>

CaptureManager::CaptureManager(CaptureServices* core) : m_core(core) {}

bool CaptureManager::IsPictureSizeValid(glm::ivec2 size)
{
    return size.x > 0 && size.y > 0 && size.x <= kMaxPictureSide && size.y <= kMaxPictureSide;
}

// A receiver with a frame clock writes a movie; the one-shot receivers have none.
bool CaptureManager::IsExport(const std::shared_ptr<CaptureReciever>& reciever) const
{
    return reciever && reciever->GetNextFrameTime() >= 0.0f;
}

void CaptureManager::SetReciever(std::shared_ptr<CaptureReciever> reciever)
{
    if (reciever && !IsPictureSizeValid(reciever->GetSize()))
    {
        const glm::ivec2 size = reciever->GetSize();
        VE_LOG_ERROR("Capture refused: a picture of %d x %d pixels cannot be rendered", size.x,
                     size.y);
        return;
    }
    if (reciever == m_reciever)
        return;
    const bool exportRunning = IsExport(m_reciever) && !m_reciever->IsDone();
    if (exportRunning && dynamic_cast<CallbackCaptureReciever*>(reciever.get()))
    {
        // Served between the export's frames; the export goes on.
        m_oneShot = std::move(reciever);
        return;
    }
    if (exportRunning)
        EndExport(false);
    m_reciever = std::move(reciever);
}

void CaptureManager::EndExport(bool complete)
{
    if (!m_core)
        return;
    CaptureKeyFrames* keyFrames = m_core->GetKeyFrameManager();
    if (!keyFrames || !(keyFrames->GetIsCapturing() || keyFrames->GetShouldStartCapture()))
        return;
    keyFrames->SetShouldStartCapture(false);
    keyFrames->SetIsCapturing(false);
    if (RoomManager* room = m_core->GetRoom())
        room->UpdateDisplayContent();
    const NarrationPlayer* narration = m_core->GetNarrationPlayer();
    if (!(narration && narration->GetState() == 2))
    {
        keyFrames->SetAreMenusDirty(true, true);
        keyFrames->SetTime(0, false);
    }
    const std::string text =
        complete ? "Video export complete" : "Video export stopped before its end";
    if (complete)
        Print(LogLevel::Info, "%s", text.c_str());
    else
        VE_LOG_WARNING("%s", text.c_str());
    // Shown outside the capture code, in the next frame's update.
    CaptureServices* core = m_core;
    TaskManager::GetInstance().AddMainThreadTask([core, text]()
                                                 { core->ShowCapturePrompt(text, 1.0f); });
}

void CaptureManager::PushAudioBuffer(const char* data, int bytes)
{
    if (m_reciever && data && bytes > 0)
        m_reciever->PushAudioBuffer(data, bytes);
}

void CaptureManager::Update(float dt)
{
    if (m_oneShot && m_oneShot->IsDone())
        m_oneShot.reset();
    if (!m_reciever)
        return;
    CaptureKeyFrames* keyFrames = m_core ? m_core->GetKeyFrameManager() : nullptr;
    const NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    const bool narrationPlaying = narration && narration->GetState() == 2;
    const bool presentationPlaying = presentations && presentations->GetState() == 1;
    RoomManager* room = m_core ? m_core->GetRoom() : nullptr;

    if (m_reciever->IsDone())
    {
        if (room && room->HasProgressBar())
            room->CloseProgressBar();
        if (keyFrames && keyFrames->GetIsCapturing())
            EndExport(true);
        else if (keyFrames && keyFrames->GetIsCapturingPreview())
            keyFrames->SetIsCapturingPreview(false);
        // Releasing a finished movie closes its file.
        if (m_oneShot)
            m_reciever = std::move(m_oneShot);
        else if (DroneCamera* drone = m_core ? m_core->GetDroneCamera() : nullptr;
                 drone && drone->GetIsDroneEnabled())
            m_reciever = drone->GetCaptureReceiver();
        else
            m_reciever.reset();
        if (room && room->HasProgressBar())
            room->CloseProgressBar();
        return;
    }

    if (keyFrames && keyFrames->GetIsCapturing() && m_reciever->IsFrameNeeded())
    {
        const float next = m_reciever->GetNextFrameTime();
        NarrationPlayer* player = m_core->GetNarrationPlayer();
        if (presentationPlaying && player)
            player->Update(next - presentations->GetElapsedSeconds());
        else if (narrationPlaying && player)
            player->Update(next - static_cast<float>(player->GetElapsedSeconds()));
        else
            keyFrames->SetTime(static_cast<int32_t>(next * 1000.0f), true);
    }
    m_reciever->Update(dt);
}

void CaptureManager::ServeOneShot(CaptureRenderer* app)
{
    const std::shared_ptr<CaptureReciever> shot = m_oneShot;
    const glm::ivec2 size = shot->GetSize();
    if (!IsPictureSizeValid(size))
        return;
    shot->PreRender(m_core);
    Raster picture = app->OffScreenRender(size, shot->IsAlphaNeeded(), shot->GetFOV());
    shot->PostRender(m_core);
    shot->PushFrame(picture);
    m_lastRaster = std::move(picture);
}

void CaptureManager::DoOffScreenRender(CaptureRenderer* app)
{
    const std::shared_ptr<CaptureReciever> reciever = m_reciever;
    // A finished receiver waits for the next Update to be released; it renders nothing.
    if (!app || !reciever || !reciever->IsOffscreen() || reciever->IsDone())
        return;
    const glm::ivec2 size = reciever->GetSize();
    const bool alpha = reciever->IsAlphaNeeded();
    CaptureKeyFrames* keyFrames = m_core ? m_core->GetKeyFrameManager() : nullptr;
    if (keyFrames && keyFrames->GetShouldStartCapture())
    {
        // The frame in which an export starts renders nothing.
        keyFrames->SetIsCapturing(true);
        keyFrames->SetShouldStartCapture(false);
        return;
    }
    if (m_oneShot && !m_oneShot->IsDone() && m_oneShot->IsOffscreen() && m_oneShot->IsFrameNeeded())
    {
        ServeOneShot(app);
        return;
    }
    if (!reciever->IsFrameNeeded() || !IsPictureSizeValid(size))
        return;

    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    const bool stereo = mode == "Stereo 360" || mode == "Stereo 180";
    const bool monoPanorama = mode == "Mono 360";
    const bool capturing = keyFrames && keyFrames->GetIsCapturing();
    const NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    const PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    const bool narrationPlaying = narration && narration->GetState() == 2;
    const bool presentationPlaying = presentations && presentations->GetState() == 1;
    Qe::Camera* camera = m_core ? m_core->GetCamera() : nullptr;

    reciever->PreRender(m_core);
    Raster picture;
    if (capturing && (stereo || monoPanorama))
    {
        if (camera)
            camera->SetPanoramaRender(true);
        picture = stereo ? app->OffScreenRenderStereoVR(size, alpha)
                         : app->OffScreenRenderMonoVR(size, alpha);
        if (camera)
            camera->SetPanoramaRender(false);
    }
    else
        picture = app->OffScreenRender(size, alpha, reciever->GetFOV());
    reciever->PostRender(m_core);

    // A narration or presentation frame before the viewer stands where it was recorded
    // (no head transform applied yet, or the viewer not placed) still moves the export's
    // clock, as an empty picture.
    if (capturing && (narrationPlaying || presentationPlaying) &&
        (!IsHeadTransformApplied() || (narration && !narration->GetHasAppliedViewerPosition())))
    {
        reciever->PushFrame(Raster());
        return;
    }
    reciever->PushFrame(picture);
    m_lastRaster = std::move(picture);
}

bool CaptureManager::IsHeadTransformApplied() const
{
    const StateSync::WorldState* world = m_core ? m_core->GetWorldState() : nullptr;
    if (!world || !world->GetFieldData())
        return false;
    // A narration and a presentation play into the first slot, the one they were recorded in.
    const glm::mat4 head = world->Get<glm::mat4>(StateSync::WorldStateBlock::HeadTransform);
    return head[3] != glm::vec4(0.0f);
}

void CaptureManager::OnScreenRenderDone(CaptureRenderer* app)
{
    const std::shared_ptr<CaptureReciever> reciever = m_reciever;
    if (!app || !reciever || reciever->IsOffscreen() || !reciever->IsFrameNeeded())
        return;
    const glm::ivec2 size = reciever->GetSize();
    if (!IsPictureSizeValid(size))
        return;
    Raster picture = app->GrabScreen(size, reciever->IsAlphaNeeded());
    reciever->PushFrame(picture);
    m_lastRaster = std::move(picture);
}
