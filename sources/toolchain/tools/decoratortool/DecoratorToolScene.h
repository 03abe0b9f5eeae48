#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/DialToolScene.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

#include <glm/glm.hpp>

// The decorator tool's scene: the open placement's first point, the decoration colour (seven
// colours; index 7 stands for selection and changes nothing) and the thickness chosen on the
// second page of a two-page dial (50 steps of 0.0004 in the room, step 25 at the start). It
// draws the previews at the controller: the open arrow pointing at the first click, the open
// box, the tip cursor and the selection cross. A touch on the pad goes to the dial only once
// it has lasted 0.3 s, so that a short one stays with the radial menu.
class VE_API DecoratorToolScene : public DefaultToolScene
{
public:
    static constexpr float kTouchHandOver = 0.3f;
    static constexpr float kThicknessStep = 0.0004f;

    explicit DecoratorToolScene(Tool* tool) : DefaultToolScene(tool) {}
    ~DecoratorToolScene() override;

    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void LoadControllerModels(bool primary) override;
    void UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                               const Qe::VR::IControllerPtr& device) override;

    void BeginArrow();
    void BeginBox();
    void ClearPlacement() { m_isPlacingArrow = m_isPlacingBox = false; }
    void SetPlacementScale(float scale) { m_placementScale = scale; }
    float GetThickness() const;
    glm::ivec4 GetColor() const { return m_color; }
    glm::ivec4 GetAlternativeColor() const { return m_alternativeColor; }
    int GetColorIndex() const { return m_colorIndex; }
    void SetColorIndex(int index);
    void SetShowCursor(bool show) { m_showCursor = show; }
    void SetSelectionMode(bool selecting) { m_isSelecting = selecting; }
    bool IsPlacingArrow() const { return m_isPlacingArrow; }
    bool IsPlacingBox() const { return m_isPlacingBox; }
    bool IsDialTouchTaken() const { return m_touch.IsTaken(); }
    TwoRingTouchpadDial& GetDial() { return m_dial; }
    const glm::vec4& GetStartPoint() const { return m_startPoint; }

private:
    void DrawPreview(float seconds);

    TwoRingTouchpadDial m_dial;
    HeldPadTouch m_touch;
    PadNodes m_pad;
    bool m_isPlacingArrow = false;
    bool m_isPlacingBox = false;
    bool m_showCursor = false;
    bool m_isSelecting = false;
    float m_placementScale = 1.0f;
    int m_colorIndex = 0;
    glm::vec4 m_startPoint{0.0f, 0.0f, 0.0f, 1.0f};
    glm::ivec4 m_color{240, 0, 15, 255};
    glm::ivec4 m_alternativeColor{240, 0, 15, 100};
};
