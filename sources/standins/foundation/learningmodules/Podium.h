#pragma once
#include <glm/glm.hpp>

class Core;
class Preview;
namespace Qe
{
class Camera;
}

// Stand-in: the presenter podium: disabled until shown, and never drawn; it holds the
// preview that was current when it was built.
class Podium
{
public:
    explicit Podium(Core* /*core*/, Preview* preview = nullptr) : m_preview(preview) {}
    Preview* GetPreview() const { return m_preview; }
    void Update(float /*dt*/) {}
    void Draw(const Qe::Camera* /*camera*/) {}
    // 0 viewer, 1 recorder; only remembered.
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    // Only remembered: nothing is shown.
    bool GetIsEnabled() const { return m_enabled; }
    void SetIsEnabled(bool enabled) { m_enabled = enabled; }
    void SetPrimaryHandPosition(const glm::vec3& /*position*/) {}
    void SetPrimaryHandRotation(const glm::mat4& /*rotation*/) {}
    void SetSecondaryHandPosition(const glm::vec3& /*position*/) {}
    void SetSecondaryHandRotation(const glm::mat4& /*rotation*/) {}

private:
    Preview* m_preview;
    bool m_enabled = false;
    int m_mode = 0;
};
