#pragma once
#include "capture/CaptureReciever.h"
#include "foundation/voxels/raster/Raster.h"

#include <memory>

class Core;

// Stand-in: image and video capture. Captures nothing.
class CaptureManager
{
public:
    explicit CaptureManager(Core* /*core*/) {}
    void Update() {}
    void SetReciever(const std::shared_ptr<CaptureReciever>& reciever) { m_reciever = reciever; }
    const std::shared_ptr<CaptureReciever>& GetReciever() const { return m_reciever; }
    void SetIsThumbnailCapture(bool capture) { m_thumbnail = capture; }
    bool GetIsThumbnailCapture() const { return m_thumbnail; }
    bool GetIsSeekThumbnailCapture() const { return false; }
    void DoOffScreenRender() {}
    void OnScreenRenderDone() {}
    Raster GetLastRaster() const { return Raster(); }

private:
    std::shared_ptr<CaptureReciever> m_reciever;
    bool m_thumbnail = false;
};
