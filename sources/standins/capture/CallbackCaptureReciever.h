#pragma once
#include "capture/CaptureReciever.h"
#include "foundation/voxels/raster/Raster.h"

#include <functional>
#include <glm/glm.hpp>

// Stand-in: a one-shot capture receiver that hands the first frame of the requested size
// (with or without alpha) to its callback and asks for none after it.
class CallbackCaptureReciever : public CaptureReciever
{
public:
    CallbackCaptureReciever(const glm::ivec2& size, bool alphaNeeded,
                            std::function<void(const Raster&)> callback)
        : m_size(size), m_alphaNeeded(alphaNeeded), m_callback(std::move(callback))
    {
    }
    glm::ivec2 GetSize() const { return m_size; }
    glm::ivec2 GetRequestedSize() const override { return m_delivered ? glm::ivec2(0) : m_size; }
    bool GetAlphaNeeded() const override { return m_alphaNeeded; }
    void OnFrame(const Raster& frame) override
    {
        if (m_delivered)
            return;
        m_delivered = true;
        if (m_callback)
            m_callback(frame);
    }

private:
    glm::ivec2 m_size;
    bool m_alphaNeeded;
    bool m_delivered = false;
    std::function<void(const Raster&)> m_callback;
};
