#pragma once
#include <glm/glm.hpp>
#include <string>

class Core;
namespace Qe
{
class Camera;
}

// Stand-in: the heads-up display. Shows nothing.
class HUD
{
public:
    explicit HUD(Core* /*core*/) {}
    // Canvas size and dots per inch.
    void Init(const glm::ivec2& /*size*/, const glm::ivec2& /*dpi*/) {}
    void ShowText(const std::string& /*text*/, int /*durationMs*/, float /*fadeRate*/ = 0.0005f) {}
    void ShowNotification(const std::string& /*text*/, int /*durationMs*/) {}
    void Update(float /*dt*/) {}
    void PreRender() {}
    void RenderGui() {}
    void Draw() {}
    void AddIndicatorBillboards() {}
    void PrepareOffScreenRender() {}
    void UpdateScaleBar() {}
    void DrawScaleBar(const Qe::Camera* /*camera*/) {}
};
