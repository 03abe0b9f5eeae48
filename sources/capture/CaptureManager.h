#pragma once
#include "capture/CaptureReciever.h"
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"

#include <memory>
#include <utility>

class CaptureRenderer;
class CaptureServices;

// Takes pictures of the scene for whoever asks: thumbnails, the drone camera's picture and
// the frames of a video export. One receiver is installed at a time; each frame the
// manager asks it what it wants, has the application render the picture off screen before
// the scene (or grab the window afterwards), pushes it and keeps a copy as the last
// picture. While an export runs it moves the content to the export's next frame time, so
// that the movie advances one frame period per captured frame however long a render takes.
//
// A one-shot receiver (a CallbackCaptureReciever) installed while an export runs is kept
// beside it and served in the next frame instead of an export frame, whose clock then
// waits one frame: neither ends the other. Replacing a running export ends it and says so.
//
// Thread that owns the window and the GL context; no lock.
class VE_API CaptureManager
{
public:
    explicit CaptureManager(CaptureServices* core);
    CaptureManager(const CaptureManager&) = delete;
    CaptureManager& operator=(const CaptureManager&) = delete;

    // Takes effect for the next Update and draw; an empty pointer removes the receiver. A
    // receiver asking for no picture or one larger than the renders can make is refused.
    void SetReciever(std::shared_ptr<CaptureReciever> reciever);
    std::shared_ptr<CaptureReciever> GetCaptureReceiver() const { return m_reciever; }
    Raster GetLastRaster() const { return m_lastRaster; }
    bool GetIsThumbnailCapture() const { return m_thumbnailCapture; }
    void SetIsThumbnailCapture(bool capture) { m_thumbnailCapture = capture; }
    bool GetIsSeekThumbnailCapture() const { return m_seekThumbnailCapture; }
    void SetIsSeekThumbnailCapture(bool capture) { m_seekThumbnailCapture = capture; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
    void SetAreMenusDirty(bool left, bool right) { m_menusDirty = {left, right}; }
    // 16-bit mono audio at 12 kHz for the export; nothing happens without a receiver.
    void PushAudioBuffer(const char* data, int bytes);

    // Once per frame from the application's update.
    void Update(float dt);
    // Once per frame from the draw, after the GUI was prepared and before the scene.
    void DoOffScreenRender(CaptureRenderer* app);
    // Once per frame from the draw, after the headset submission and the desktop mirror.
    void OnScreenRenderDone(CaptureRenderer* app);

    // The largest side of a picture a receiver may ask for.
    static constexpr int kMaxPictureSide = 16384;
    static bool IsPictureSizeValid(glm::ivec2 size);

private:
    // Whether the world state's head transform of the local user has been written: a
    // transform never applied keeps its all-zero fourth column.
    bool IsHeadTransformApplied() const;
    bool IsExport(const std::shared_ptr<CaptureReciever>& reciever) const;
    void EndExport(bool complete);
    void ServeOneShot(CaptureRenderer* app);

    std::shared_ptr<CaptureReciever> m_reciever;
    CaptureServices* m_core = nullptr;
    Raster m_lastRaster;
    bool m_thumbnailCapture = false;
    bool m_seekThumbnailCapture = false;
    std::pair<bool, bool> m_menusDirty{false, false};
    // The one-shot receiver waiting beside a running export.
    std::shared_ptr<CaptureReciever> m_oneShot;
};
