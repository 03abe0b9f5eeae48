#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/DialToolScene.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

// The proofread tool's controller: the model with its touch pad and arrow turned by a
// two-ring dial (4 detents, then 50) that no touch of this tool engages, so it rests with
// each ring in the middle of its detent.
class VE_API ProofreadToolScene : public DefaultToolScene
{
public:
    explicit ProofreadToolScene(Tool* tool) : DefaultToolScene(tool) {}
    ~ProofreadToolScene() override;

    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    void LoadControllerModels(bool primary) override;
    void UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                               const Qe::VR::IControllerPtr& device) override;

    const TwoRingTouchpadDial& GetDial() const { return m_dial; }

private:
    TwoRingTouchpadDial m_dial;
    PadNodes m_pad;
};
