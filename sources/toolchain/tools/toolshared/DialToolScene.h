#pragma once
#include "common/VeApi.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

class SceneNode;

// The controller model's node "display" under the root, hidden: the screen pass alone draws
// it. Null for a model without one.
VE_API SceneNode* TakeDisplayNode(const ControllerModel& model);

// The controller model's nodes "trackpad" and "arrow" under the root (either may be missing),
// found again with every model loaded.
class VE_API PadNodes
{
public:
    void Find(const ControllerModel& model);
    // Both at rest.
    void Rest();
    // The pad turns with the dial's active page (the second page the other way) and flips over
    // with a page turn; the arrow flips but does not turn.
    void Follow(const TwoRingTouchpadDial& dial);

private:
    SceneNode* m_trackpad = nullptr;
    SceneNode* m_arrow = nullptr;
};

// A touch on the pad that a dial takes over only once it has been held, so that a short one
// stays with the radial menu.
class VE_API HeldPadTouch
{
public:
    void Begin(const Qe::VR::IControllerPtr& device);
    // Lets go of the touch and ends the dial's.
    void End(TwoRingTouchpadDial& dial);
    // Where on the pad the dial's touch begins, from the controller's first axis (the centre
    // without one): the axis itself, its direction (the axis when near the centre), or the
    // axis with the centre for one near it.
    enum HandOver
    {
        AtTouch,
        AtDirection,
        AtTouchOffCentre,
    };
    // Counts the time the touch is held; past holdSeconds the dial takes it, and the count
    // starts again.
    void Hold(TwoRingTouchpadDial& dial, float seconds, float holdSeconds, HandOver at);
    bool IsTaken() const { return m_taken; }
    bool IsTouching() const { return m_device != nullptr; }

private:
    Qe::VR::IControllerPtr m_device;
    float m_seconds = 0.0f;
    bool m_taken = false;
};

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
