#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/FBO.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/tools/toolshared/TouchpadDial.h"

#include <glm/glm.hpp>

// The cut-plane tool's scene: the controller model, the slab-width dial (25 steps a turn,
// wrapping, without inertia; a touch on the pad feeds it only while the hand cuts with a slab)
// and the 512 x 512 target the raw-data patch is copied into before it is drawn beside the
// blade. The logic reads the dial's step before and after each update.
class VE_API CutPlaneToolScene : public DefaultToolScene
{
public:
    static constexpr int kDialSteps = 25;
    static constexpr int kPatchPixels = 512;

    explicit CutPlaneToolScene(Tool* tool);
    ~CutPlaneToolScene() override;

    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;

    int GetCurrentStep() const { return m_currentStep; }
    int GetPreviousStep() const { return m_previousStep; }
    TouchpadDial& GetDial() { return m_dial; }
    Qe::FBO& GetPatchBuffer() { return m_patchBuffer; }

    // The volume's data on the square of the edge (world units) centred on `centre` in the
    // XZ plane of `pose` (both in the current project's coordinates): rendered by the
    // project's octree, copied into the patch target and handed to the project's slice
    // renderer as a textured quad.
    void RenderPatch(const glm::vec3& centre, const glm::mat4& pose, float edge);
    // The 512 x 512 colour of the slice's target into the patch's, one to one; the bindings
    // in force are put back.
    static void BlitPatch(Qe::FBO& source, Qe::FBO& target);

private:
    bool SlabKeySet(const Qe::VR::IControllerPtr& device) const;

    TouchpadDial m_dial;
    int m_currentStep = 0;
    int m_previousStep = 0;
    Qe::FBO m_patchBuffer;
};
