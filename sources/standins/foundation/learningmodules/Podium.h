#pragma once
#include <glm/glm.hpp>

class Core;
namespace Qe
{
class Camera;
}

// Stand-in: the presenter podium: disabled until shown, and never drawn.
class Podium
{
public:
    explicit Podium(Core* /*core*/) {}
    void Update(float /*dt*/) {}
    void Draw(const Qe::Camera* /*camera*/) {}
    // Only remembered: nothing is shown.
    bool GetIsEnabled() const { return m_enabled; }
    void SetIsEnabled(bool enabled) { m_enabled = enabled; }
    void SetPrimaryHandPosition(const glm::vec3& /*position*/) {}
    void SetPrimaryHandRotation(const glm::mat4& /*rotation*/) {}
    void SetSecondaryHandPosition(const glm::vec3& /*position*/) {}
    void SetSecondaryHandRotation(const glm::mat4& /*rotation*/) {}

private:
    bool m_enabled = false;
};
