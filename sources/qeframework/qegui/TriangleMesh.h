#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiElement.h"

#include <map>

class RenderPass;

// 3-D geometry inside a 2-D menu: the avatar mirror of the settings menu. It drives a small
// table of render passes at its laid-out centre: key 0 a geometry renderer that draws the
// avatar head (colour, the "avatarEmotion" expression, mouth opening from the level), key 1
// the avatar manager, whose mouth follows the level. No quad, no input.
class VE_API TriangleMesh : public GuiElement
{
public:
    TriangleMesh() = default;
    ~TriangleMesh() override;
    // Shares the passes of the source; only the source destroys them.
    TriangleMesh(const TriangleMesh& other);

    void Draw(const glm::mat4& viewProjection, bool recurse) override;
    GuiElement* Clone() override { return new TriangleMesh(*this); }

    // Nothing when the key is taken; otherwise the pass takes the key (a pass under key 0,
    // the geometry renderer, builds its shaders) and the element keeps it. Passes under
    // key 0 are owned.
    void AddPass(RenderPass* pass, int key);
    RenderPass* GetPass(int key) const;
    void SetAvatarColor(int r, int g, int b) { m_avatarColor = glm::ivec3(r, g, b); }
    // Read at every draw; unset reads as level 0.
    void SetLevelSource(const int32_t* level) { m_levelSource = level; }
    float GetLastTime() const { return m_lastTime; }

private:
    std::map<int32_t, RenderPass*> m_passes;
    float m_lastTime = -1.0f;
    glm::ivec3 m_avatarColor{0};
    const int32_t* m_levelSource = nullptr;
    bool m_ownsPasses = true;
};
