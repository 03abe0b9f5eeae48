#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/IController.h"

namespace Qe::VR
{
// A hand controller without hardware: poses are stored as given (no smoothing), it has no
// buttons or axes and ignores haptics. The tool chain poses one with the other
// participants' hands to draw their tools.
class VE_API PlainController : public IController
{
public:
    explicit PlainController(std::string name) : IController(std::move(name), -1) {}

    int32_t GetDeviceClass() const override { return HandController; }
    void SetPosition(const glm::vec3& position) override { m_position = position; }
    void SetOrientation(const glm::mat4& orientation) override
    {
        m_orientation = glm::mat4(glm::mat3(orientation));
    }
};
} // namespace Qe::VR
