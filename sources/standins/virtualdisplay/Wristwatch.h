#pragma once
#include <glm/glm.hpp>

class Core;

// Stand-in: the clock on the wrist.
class Wristwatch
{
public:
    explicit Wristwatch(Core* /*core*/) {}
    void Init(const glm::ivec2& /*size*/, const glm::ivec2& /*dpi*/) {}
    void Update() {}
    // A Qe::VR::VRDeviceType: where the watch sits on the wrist.
    void SetControllerType(int /*type*/) {}
    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    const glm::mat4& GetTransform() const { return m_transform; }

private:
    glm::mat4 m_transform{1.0f};
};
