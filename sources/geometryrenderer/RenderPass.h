#pragma once
#include "common/VeApi.h"
#include "qeframework/qescene/Camera.h"

#include <cstdint>
#include <glm/glm.hpp>

// A pass that a GUI widget draws into its own rectangle (the avatar mirror of the
// settings menu): the geometry renderer and the avatar manager. The widget calls, per
// draw, BeginFrame with the time since its last draw, DrawOnMenu with its placement
// matrix and EndFrame. The pass keeps a camera of its own, re-aimed from the scene
// camera after a pause, and the pose its last DrawOnMenu stored. GL thread only.
class VE_API RenderPass
{
public:
    RenderPass();
    virtual ~RenderPass() = default;

    // Draws the pass into the widget whose placement matrix is given.
    virtual void DrawOnMenu(const glm::mat4& placement) = 0;
    // After a pause of half a second or more (or a first draw) the pass camera is put
    // one unit in front of the scene camera, looking back at it, with a square 60-degree
    // view; then depth is cleared and tested, and passes under a key other than 0 cull
    // front faces.
    virtual void BeginFrame(float elapsedSeconds);
    // Back faces culled again; face culling and depth test off.
    virtual void EndFrame();
    // The scene camera; not owned, may be null (the pass camera then stays where it is).
    virtual void SetCamera(const Qe::Camera* sceneCamera) { m_sceneCamera = sceneCamera; }

    void SetKey(int32_t key) { m_key = key; }
    int32_t GetKey() const { return m_key; }
    const glm::mat4& GetPose() const { return m_pose; }
    Qe::Camera& GetPassCamera() { return m_camera; }

protected:
    const Qe::Camera* m_sceneCamera = nullptr;
    Qe::Camera m_camera;
    glm::mat4 m_pose{1.0f};
    int32_t m_key = 0;
};
