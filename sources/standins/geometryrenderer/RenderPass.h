#pragma once
#include <cstdint>
#include <glm/glm.hpp>

// Stand-in: the drawing-pass base of the geometry renderer and the avatar manager. Its
// operations draw nothing here.
class RenderPass
{
public:
    virtual ~RenderPass() = default;
    // Draws what was queued with the view-projection matrix.
    virtual void Render(const glm::mat4& /*viewProjection*/) {}
    // Prepares a pass; an elapsed time of 0.5 s or more re-initialises its camera.
    virtual void BeginPass(float /*elapsedSeconds*/) {}
    virtual void EndFrame() {}

    // Nonzero for passes that are not owned by the element showing them.
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetMode() const { return m_mode; }

protected:
    int32_t m_mode = 0;
};
