#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <glm/vec2.hpp>
#include <string>

class CaptureServices;

// What takes pictures from the capture manager. One receiver is installed at a time; each
// frame the manager asks it what it wants (size, alpha, field of view, whether a picture
// is needed now, whether it is done), renders it and pushes the picture.
class CaptureReciever
{
public:
    virtual ~CaptureReciever() = default;
    virtual void Update(float dt) = 0;
    // The picture is taken by value; an empty picture marks a frame that was skipped.
    virtual void PushFrame(Raster frame) = 0;
    virtual void PushAudioBuffer(const char* /*data*/, int /*bytes*/) {}
    virtual bool IsFrameNeeded() = 0;
    virtual bool IsDone() = 0;
    virtual bool IsOffscreen() = 0;
    virtual glm::ivec2 GetSize() = 0;
    virtual bool IsAlphaNeeded() = 0;
    // Seconds; negative for a receiver without a frame clock (a one-shot picture).
    virtual float GetNextFrameTime() = 0;
    virtual void SetEndTime(int /*seconds*/) {}
    virtual float GetFOV() { return 60.0f; }
    virtual bool NeedsWhisper() { return false; }
    virtual void SetNeedsWhisper(bool /*needs*/) {}
    virtual std::string GetFilePath() { return std::string(); }
    virtual void PreRender(CaptureServices* /*core*/) {}
    virtual void PostRender(CaptureServices* /*core*/) {}
};
