#pragma once
#include <glm/glm.hpp>

class Core;
namespace Qe
{
class Camera;
}

// Stand-in: the presenter podium. Disabled.
class Podium
{
public:
    explicit Podium(Core* /*core*/) {}
    void Update(float /*dt*/) {}
    void Draw(const Qe::Camera* /*camera*/) {}
    bool GetIsEnabled() const { return false; }
    void SetPrimaryHandPosition(const glm::vec3& /*position*/) {}
    void SetPrimaryHandRotation(const glm::mat4& /*rotation*/) {}
    void SetSecondaryHandPosition(const glm::vec3& /*position*/) {}
    void SetSecondaryHandRotation(const glm::mat4& /*rotation*/) {}
};
