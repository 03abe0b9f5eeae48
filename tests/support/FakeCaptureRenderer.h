#pragma once
#include "capture/CaptureServices.h"

#include <functional>
#include <string>
#include <vector>

namespace VeTest
{
// The application's renders for capture tests: each render is counted by its kind and
// made by `render` (a picture of the asked size, or empty without it).
class FakeCaptureRenderer : public CaptureRenderer
{
public:
    Raster OffScreenRender(glm::ivec2 size, bool withAlpha, float fovY) override
    {
        calls.push_back("flat");
        lastFov = fovY;
        return Make(size, withAlpha);
    }
    Raster OffScreenRenderStereoVR(glm::ivec2 size, bool withAlpha) override
    {
        calls.push_back("stereo");
        return Make(size, withAlpha);
    }
    Raster OffScreenRenderMonoVR(glm::ivec2 size, bool withAlpha) override
    {
        calls.push_back("mono");
        return Make(size, withAlpha);
    }
    Raster GrabScreen(glm::ivec2 size, bool withAlpha) override
    {
        calls.push_back("grab");
        return Make(size, withAlpha);
    }

    std::function<Raster(glm::ivec2 size, bool withAlpha)> render;
    std::vector<std::string> calls;
    float lastFov = 0.0f;

private:
    Raster Make(glm::ivec2 size, bool withAlpha)
    {
        if (render)
            return render(size, withAlpha);
        return Raster::ConstructEmpty(withAlpha ? Raster::RGBA8 : Raster::RGB8,
                                      glm::ivec3(size, 1));
    }
};
} // namespace VeTest
