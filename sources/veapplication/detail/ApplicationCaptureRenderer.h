#pragma once
#include "capture/CaptureServices.h"
#include "veapplication/veApplication.h"

// The application's renders as the capture asks for them; made where the capture hooks
// are called, it holds nothing of its own.
class ApplicationCaptureRenderer final : public CaptureRenderer
{
public:
    explicit ApplicationCaptureRenderer(veApplication& app) : m_app(app) {}
    Raster OffScreenRender(glm::ivec2 size, bool withAlpha, float fovY) override
    {
        return m_app.OffScreenRender(size, withAlpha, fovY);
    }
    Raster OffScreenRenderStereoVR(glm::ivec2 size, bool withAlpha) override
    {
        return m_app.OffScreenRenderStereoVR(size, withAlpha);
    }
    Raster OffScreenRenderMonoVR(glm::ivec2 size, bool withAlpha) override
    {
        return m_app.OffScreenRenderMonoVR(size, withAlpha);
    }
    Raster GrabScreen(glm::ivec2 size, bool withAlpha) override
    {
        return m_app.GrabScreen(size, withAlpha);
    }

private:
    veApplication& m_app;
};
