#pragma once
#include "common/VeApi.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/IMaterialFactory.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"

#include <glm/glm.hpp>
#include <memory>
#include <vector>

// Any number of coloured marker spheres in one instanced draw: components add one
// instance per sphere during the frame, the application's scene drawing draws them all
// and the end of the frame clears them. The sphere is the node "Sphere" of the model
// "models/FlipMenu/Sphere.bdae". Main (GL) thread only.
class VE_API PrimativeMeshRenderer
{
public:
    // Core hands in its material factory and its camera (both outlive the renderer);
    // loads the model and uploads its meshes.
    PrimativeMeshRenderer(Qe::IMaterialFactory* materialFactory, const Qe::Camera* camera);
    ~PrimativeMeshRenderer();
    PrimativeMeshRenderer(const PrimativeMeshRenderer&) = delete;
    PrimativeMeshRenderer& operator=(const PrimativeMeshRenderer&) = delete;

    // One sphere this frame: a model matrix and a display colour (0 to 1).
    void AddInstance(const glm::mat4& transform, const glm::vec4& color);
    // Forgets this frame's instances.
    void Clear();
    // All instances in one instanced draw through the queue, blended; nothing (and no
    // state change) without instances or without the model.
    void Draw(RenderQueue& renderQueue);

    SceneNode* GetModel() const { return m_model.get(); }
    size_t GetInstanceCount() const;

private:
    RenderProxy* SphereProxy() const;

    const Qe::Camera* m_camera;
    std::unique_ptr<SceneNode> m_model;
    SceneNode* m_sphere = nullptr;
    std::vector<glm::mat4> m_instanceMatrices;
};
