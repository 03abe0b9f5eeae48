#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/DialToolScene.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

// The mesh corrector's controller: a touch held on the pad for more than 0.3 s turns a
// two-page dial whose second page (50 steps, wrapping) sets the brush and cutting-disc
// radius; a shorter touch stays with the radial menu. Every step stops a teleport or flight
// the touch would start.
class VE_API MeshCorrectorToolScene : public DefaultToolScene
{
public:
    explicit MeshCorrectorToolScene(Tool* tool);

    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    void LoadControllerModels(bool primary) override;
    // The pad turns with the dial's active page and flips over with a page turn; the arrow
    // flips but does not turn.
    void UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                               const Qe::VR::IControllerPtr& device) override;

    // (page-1 step + 1) x 0.0008: 0.0008 to 0.04 world units.
    float GetBrushRadius() const;
    TwoRingTouchpadDial& GetDial() { return m_dial; }

    static constexpr float k_radiusStep = 0.0008f;
    static constexpr float k_holdSeconds = 0.3f;

private:
    TwoRingTouchpadDial m_dial;
    HeldPadTouch m_touch;
    PadNodes m_pad;
};
