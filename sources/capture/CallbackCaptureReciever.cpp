#include "capture/CallbackCaptureReciever.h"

#include "capture/CaptureManager.h"
#include "capture/CaptureServices.h"
#include "configsettings/ConfigManager.h"

CallbackCaptureReciever::CallbackCaptureReciever(glm::ivec2 size, bool alphaNeeded,
                                                 std::function<void(Raster)> callback)
    : m_size(size), m_alphaNeeded(alphaNeeded), m_callback(std::move(callback))
{
}

void CallbackCaptureReciever::PushFrame(Raster frame)
{
    m_callback(frame);
    m_done = true;
}

// A thumbnail and a key-frame preview stay at streaming resolution: they are small and
// must not stall the frame.
static bool WantsFullResolution(CaptureServices* core)
{
    if (!core || !ConfigManager::GetBoolVariable("highResCameraCapture"))
        return false;
    const CaptureManager* capture = core->GetCaptureManager();
    if (capture && (capture->GetIsThumbnailCapture() || capture->GetIsSeekThumbnailCapture()))
        return false;
    const CaptureKeyFrames* keyFrames = core->GetKeyFrameManager();
    return !(keyFrames && keyFrames->GetIsCapturingPreview());
}

void CallbackCaptureReciever::PreRender(CaptureServices* core)
{
    m_fullResolution = WantsFullResolution(core);
    if (m_fullResolution)
        core->SetCaptureFullResolution(true);
}

void CallbackCaptureReciever::PostRender(CaptureServices* core)
{
    if (m_fullResolution && core)
        core->SetCaptureFullResolution(false);
    m_fullResolution = false;
}
