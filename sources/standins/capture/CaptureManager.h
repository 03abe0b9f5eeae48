#pragma once
#include "capture/CaptureReciever.h"
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>

class Core;

// Stand-in: image and video capture. It records nothing; it only delivers the frame a
// receiver asks for: at the start of the next drawn frame (DoOffScreenRender) the view is
// rendered off screen at the receiver's size by the renderer the application installs and
// handed to the receiver.
class CaptureManager
{
public:
    // Renders the view off screen at a size, with or without alpha.
    using OffScreenRenderer = std::function<Raster(glm::ivec2 size, bool withAlpha)>;

    explicit CaptureManager(Core* /*core*/) {}
    void Update() {}
    void SetReciever(const std::shared_ptr<CaptureReciever>& reciever) { m_reciever = reciever; }
    const std::shared_ptr<CaptureReciever>& GetReciever() const { return m_reciever; }
    void SetIsThumbnailCapture(bool capture) { m_thumbnail = capture; }
    bool GetIsThumbnailCapture() const { return m_thumbnail; }
    bool GetIsSeekThumbnailCapture() const { return false; }
    void SetOffScreenRenderer(OffScreenRenderer renderer) { m_renderer = std::move(renderer); }
    void DoOffScreenRender()
    {
        const std::shared_ptr<CaptureReciever> reciever = m_reciever;
        if (!reciever || !m_renderer)
            return;
        const glm::ivec2 size = reciever->GetRequestedSize();
        if (size.x <= 0 || size.y <= 0)
            return;
        m_last = m_renderer(size, reciever->GetAlphaNeeded());
        if (m_last.GetData())
            reciever->OnFrame(m_last);
    }
    void OnScreenRenderDone() {}
    Raster GetLastRaster() const { return m_last; }
    // The voices of a video being recorded: nothing records here.
    void PushAudioBuffer(const int16_t* /*samples*/, int /*bytes*/) {}

private:
    std::shared_ptr<CaptureReciever> m_reciever;
    bool m_thumbnail = false;
    OffScreenRenderer m_renderer;
    Raster m_last;
};
