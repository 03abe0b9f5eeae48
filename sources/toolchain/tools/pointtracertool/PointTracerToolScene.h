#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"

#include <glm/glm.hpp>
#include <string>

class SceneNode;

// The point tracer's controller: the colour (7 the eraser) with the colour before the eraser,
// the screen showing the frame the wheel points at and the colour, and the scrub wheel: the
// thumb circling on the touch pad turns it, each 45 degrees a step of the project's playback
// rate in frames (a counter-clockwise turn goes back), wrapping around the frames; the target
// loads at the next 100 ms check unless the project plays or is busy. Released, the wheel
// coasts and settles.
class VE_API PointTracerToolScene : public DefaultToolScene, public TabletScreenHolder
{
public:
    static constexpr int kEraser = 7;

    explicit PointTracerToolScene(Tool* tool) : DefaultToolScene(tool) {}
    ~PointTracerToolScene() override;

    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void LoadControllerModels(bool primary) override;
    void Draw(RenderQueue& queue, const Qe::Camera* camera) override;
    void UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                               const Qe::VR::IControllerPtr& device) override;

    int GetColor() const { return ((m_color % 8) + 8) % 8; }
    std::string GetColorName() const;
    void SetColor(int color);
    void RestorePreviousColor();
    int GetPreviousColor() const { return m_previousColor; }
    int GetTargetFrame() const { return m_targetFrame; }
    float GetWheelAngle() const { return m_wheelAngle; }
    bool IsFrameChangePending() const { return m_isFrameChangePending; }
    TabletScreen& GetTabletScreen() override { return m_screen; }

private:
    void RenderDisplay();
    void SelectInMenu(int color);

    TabletScreen m_screen;
    bool m_isTouched = false;
    glm::vec2 m_lastTouchDirection{0.0f};
    int m_color = 0;
    int m_previousColor = 0;
    SceneNode* m_displayNode = nullptr;
    SceneNode* m_arrowNode = nullptr;
    SceneNode* m_trackpadNode = nullptr;
    float m_wheelAngle = 0.0f;
    float m_stepAngle = 0.0f;
    float m_wheelSpeed = 0.0f;
    int m_targetFrame = 0;
    int m_elapsedMs = 0;
    bool m_isFrameChangePending = false;
    std::string m_shownText;
};
