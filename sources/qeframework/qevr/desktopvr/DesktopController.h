#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/IController.h"

namespace Qe::VR
{
// The hand controller of the desktop back ends: it never reports input of its own (two
// zero axes, five released buttons) and stores the poses the tools give it unsmoothed.
class VE_API DesktopController : public IController
{
public:
    DesktopController(std::string name, int32_t handNumber);

    int32_t GetDeviceClass() const override { return HandController; }
    void SetPosition(const glm::vec3& position) override;
    void SetOrientation(const glm::mat4& orientation) override;
    const std::vector<Axis>& GetAxes() override;
    const std::vector<int32_t>& GetButtonStates() override;
};
} // namespace Qe::VR
