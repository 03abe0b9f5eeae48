#pragma once
#include "geometryrenderer/RenderPass.h"

#include <string>

class Core;
namespace Qe
{
class Camera;
}

// Stand-in: the avatars of the participants. Has none.
class AvatarManager : public RenderPass
{
public:
    explicit AvatarManager(Core* /*core*/ = nullptr) {}
    // Index -1 and an empty name give the default model.
    void AddModel(int /*index*/, const std::string& /*name*/) {}
    void Update() {}
    void Draw(const Qe::Camera* /*camera*/) {}
    // Whether the avatar of the user in that slot is loaded.
    bool HasUserAvatar(int /*slot*/) const { return false; }
    void SetMouthOpenOnMenu(float opening) { m_mouthOpenOnMenu = opening; }
    void DrawOnMenu(const glm::mat4& /*placement*/) override {}
    float m_mouthOpenOnMenu = 0.0f;
};
