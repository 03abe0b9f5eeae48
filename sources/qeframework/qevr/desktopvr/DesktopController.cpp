#include "qeframework/qevr/desktopvr/DesktopController.h"

#include "qeframework/qevr/RoomSpace.h"

namespace Qe::VR
{
DesktopController::DesktopController(std::string name, int32_t handNumber)
    : IController(std::move(name), handNumber)
{
}

void DesktopController::SetPosition(const glm::vec3& position)
{
    if (IsFinite(position))
    {
        m_position = position;
    }
}

void DesktopController::SetOrientation(const glm::mat4& orientation)
{
    if (IsFinite(orientation))
    {
        m_orientation = orientation;
    }
}

const std::vector<IController::Axis>& DesktopController::GetAxes()
{
    static const std::vector<Axis> axes(2, Axis(0.0f, 0.0f));
    return axes;
}

const std::vector<int32_t>& DesktopController::GetButtonStates()
{
    static const std::vector<int32_t> buttons(5, 0);
    return buttons;
}
} // namespace Qe::VR
