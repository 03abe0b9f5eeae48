#pragma once
#include "common/VeApi.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/RenderProxy.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qetexture/Texture.h"

#include <cstdint>
#include <vector>

// Collects the render proxies of scene trees for one frame and draws them with a camera,
// each with its own material or all with one shader (depth or highlight passes). Keeps a
// running time handed to every proxy. The application's main queue also draws the sky:
// the cube map "skybox_<n>.pvr" around the viewer, or with number -2 a flat clear in the
// configured green-screen colour ("greenScreenColorARGB"); -1 draws nothing. GL thread.
class VE_API RenderQueue
{
public:
    RenderQueue();
    ~RenderQueue();
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    // Queues copies of the node's proxies at its world matrix, then those of its visible
    // children, recursively (the node given is queued whatever its own visibility).
    RenderQueue& Add(SceneNode* node);
    // Each proxy with its material, then Clear.
    void Draw(const Qe::Camera* camera);
    void DrawWithShader(const Qe::Camera* camera, Qe::Shader* shader, bool clear);
    // Keeps the list's capacity for the next frame.
    void Clear();
    // Adds the seconds since the last call (or construction) to the running time.
    void UpdateTime();

    // With create set, builds the sky's program and cube; then chooses the sky number
    // (loading its cube map when it is 0 or more).
    void InitSkybox(bool create, int skyboxNumber);
    // Before the scene, once per eye: switches the sky when the number changed, then
    // draws it (sky shifted by a fortieth of the camera's movement, brightness from
    // "skyboxBrightness"), clears to the green screen, or does nothing.
    void DrawSkybox(const Qe::Camera* camera, int skyboxNumber);

    const std::vector<RenderProxy>& GetProxies() const { return m_proxies; }
    float GetElapsedTime() const { return m_elapsed; }
    int GetSkyboxNumber() const { return m_skyboxNumber; }
    const Qe::TexturePtr& GetSkyboxTexture() const { return m_skyboxTexture; }

private:
    std::vector<RenderProxy> m_proxies;
    float m_elapsed = 0.0f;
    double m_lastTime = 0.0;
    Qe::Shader* m_skyboxShader = nullptr;
    Qe::TexturePtr m_skyboxTexture;
    uint32_t m_skyboxBuffer = 0;
    int32_t m_skyboxNumber = -1;
};
