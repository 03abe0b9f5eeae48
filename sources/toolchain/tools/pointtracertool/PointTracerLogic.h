#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>

class PointTraceManager;
class PointTracerToolScene;
class VoxelProject;

// The point tracer's logic: a trigger release records the current colour's trace point of the
// current frame at the tip (replacing the frame's earlier one), or, in eraser mode, removes the
// recorded point nearest to the tip when it lies within 1 cm of room space. Every frame the
// tip shows a cursor in the trace colour (in eraser mode a red point, and a red cross on the
// point a release would erase); a light pull of the trigger shows dashed guides from the
// trace's points before and after the current frame. The radial toggles the eraser, steps a
// frame either way and shows or hides the traces.
class VE_API PointTracerLogic : public ToolchainComponent
{
public:
    static constexpr float kEraseDistance = 0.01f;
    static constexpr float kLightTrigger = 0.01f;

    explicit PointTracerLogic(Tool* tool) : ToolchainComponent(tool) {}
    ~PointTracerLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<PointTracerLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override;

    void ToggleEraser();
    // Whether the last update drew the dashed guides.
    bool DrewGuides() const { return m_drewGuides; }

private:
    VoxelProject* Project() const;
    PointTracerToolScene* Scene() const;
    glm::vec3 TipInProject(VoxelProject& project) const;

    bool m_drewGuides = false;
    Qe::TexturePtr m_eraseIcon;
    Qe::TexturePtr m_newIcon;
    Qe::TexturePtr m_showIcon;
    Qe::TexturePtr m_hideIcon;
    Qe::TexturePtr m_nextIcon;
    Qe::TexturePtr m_previousIcon;
};
