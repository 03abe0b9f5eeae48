#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

class SceneNode;

// The controller model's node "display" under the root, hidden: the screen pass alone draws
// it. Null for a model without one.
VE_API SceneNode* TakeDisplayNode(const ControllerModel& model);

// The scene of a tool with a touch-pad dial and a screen: a touch on the pad starts feeding
// the dial from the controller's first axis and the release of the touch stops it (both
// consumed), the touch marker follows the touch, and loading the models keeps the node
// "display". The dial is updated by the owner (the scene's Update or the logic).
template <typename Dial> class VE_API BasicDialToolScene : public DefaultToolScene
{
public:
    explicit BasicDialToolScene(Tool* tool) : DefaultToolScene(tool) {}

    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void LoadControllerModels(bool primary) override;
    void UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                               const Qe::VR::IControllerPtr& device) override
    {
        DefaultToolScene::UpdateControllerModel(model, queue, device);
    }

    Dial& GetDial() { return m_dial; }
    SceneNode* GetDisplayNode() const { return m_displayNode; }

protected:
    Dial m_dial;
    SceneNode* m_displayNode = nullptr;
};

using DialToolScene = BasicDialToolScene<TouchpadDial>;
using TwoRingDialToolScene = BasicDialToolScene<TwoRingTouchpadDial>;

extern template class BasicDialToolScene<TouchpadDial>;
extern template class BasicDialToolScene<TwoRingTouchpadDial>;
