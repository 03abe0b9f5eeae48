#pragma once
#include "capture/CaptureReciever.h"
#include "foundation/voxels/raster/Raster.h"

#include <functional>
#include <glm/glm.hpp>

// Stand-in: a capture receiver that hands every frame of the requested size to a callback.
class CallbackCaptureReciever : public CaptureReciever
{
public:
    CallbackCaptureReciever(const glm::ivec2& size, std::function<void(const Raster&)> callback)
        : m_size(size), m_callback(std::move(callback))
    {
    }
    glm::ivec2 GetSize() const { return m_size; }
    void OnFrame(const Raster& frame) override
    {
        if (m_callback)
            m_callback(frame);
    }

private:
    glm::ivec2 m_size;
    std::function<void(const Raster&)> m_callback;
};
