#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/DialToolScene.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

// The skeleton tool's controller scene with its radius dial: a thumb resting 0.3 s on the
// touch pad engages a two-ring dial whose first turns flip it from the four-detent ring to
// the radius ring of 50 steps of 0.003 room units; the radius shows beside the controller
// in project units (divided by the skeleton's scale) while the pad is touched, and the
// model's touch pad turns with the dial. The hand's "lockRadiusR"/"lockRadiusL" ignores
// touches (the logic may still set the step). Turning never moves the user.
class VE_API SWCToolScene : public DefaultToolScene
{
public:
    static constexpr float kEngageSeconds = 0.3f;
    static constexpr int kRadiusSteps = 50;

    explicit SWCToolScene(Tool* tool) : DefaultToolScene(tool) {}

    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }
    void LoadControllerModels(bool primary) override;
    void UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                               const Qe::VR::IControllerPtr& device) override;

    // 1 to 50: the radius ring's detent + 1.
    int GetRadiusStep() const { return m_dial.GetStepIndex(1) + 1; }
    // Puts the radius ring in the middle of step n (clamped to 1..50) and takes the step.
    void SetRadiusStep(int n);
    bool IsDialEngaged() const { return m_touch.IsTaken(); }
    const TwoRingTouchpadDial& GetDial() const { return m_dial; }
    // The radius label's text for a step, the project's scale, the skeleton's and the unit.
    static std::string RadiusText(int step, float projectScale, float skeletonScale,
                                  const std::string& unit);

private:
    bool Locked() const;
    void CancelMovement() const;
    void DrawRadiusLabel();

    TwoRingTouchpadDial m_dial;
    PadNodes m_pad;
    HeldPadTouch m_touch;
};
