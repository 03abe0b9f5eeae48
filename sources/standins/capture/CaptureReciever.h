#pragma once
#include <glm/vec2.hpp>

class Raster;

// Stand-in: what receives captured frames. A receiver that asks for a size is handed a
// frame of that size rendered off screen; one that asks for none gets nothing.
class CaptureReciever
{
public:
    virtual ~CaptureReciever() = default;
    virtual void OnFrame(const Raster& /*frame*/) {}
    // The size of the frame wanted next, (0, 0) when none is.
    virtual glm::ivec2 GetRequestedSize() const { return glm::ivec2(0); }
    virtual bool GetAlphaNeeded() const { return false; }
};
