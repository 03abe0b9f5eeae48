#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>

// The pointing ray of a tool: a line from just in front of the controller along its tilted
// pointing axis, drawn into the application's geometry renderer by the components that
// point (it has no behaviour of its own and must be drawn again every frame).
class VE_API LinePointerComponent : public ToolchainComponent
{
public:
    explicit LinePointerComponent(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<LinePointerComponent>(); }

    bool IsHidden() override { return false; }
    virtual void OnPointerFrame() {}

    // From 0.05 to `length` (1000 when not positive) along the pointing axis; `share`
    // sends the line to the session's peers too.
    void DrawRay(Qe::VR::IControllerPtr controller, float length, float width,
                 const glm::ivec3& rgb, bool share);
};
